// The line end of the program's own lines (help, messages, views): the
// platform's, LF on POSIX and CR LF on Windows. The lines whose bytes are
// fixed (the progress lines, the failure message, the reports) keep CR LF
// everywhere and never pass through here.
#pragma once

#include <string>
#include <string_view>

namespace qm::platform {

#ifdef _WIN32
inline constexpr std::string_view LineEnd = "\r\n";
#else
inline constexpr std::string_view LineEnd = "\n";
#endif

// Text composed with LF line ends, ended as the platform ends lines.
inline std::string withLineEnds(std::string_view text) {
    std::string ended;
    ended.reserve(text.size());
    for (const char c : text) {
        if (c == '\n') {
            ended += LineEnd;
        } else {
            ended += c;
        }
    }
    return ended;
}

} // namespace qm::platform
