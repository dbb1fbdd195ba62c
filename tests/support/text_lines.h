// Lines of a program's text, as the tests of the builds for other systems
// read them.
#pragma once

#include <cstddef>
#include <string>

namespace qm::test {

// This machine's text as the Windows build ends its own lines: a line feed
// alone becomes CR LF; the lines that end in CR LF everywhere stay.
inline std::string withWindowsLineEnds(const std::string& text) {
    std::string ended;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
            ended += '\r';
        }
        ended += text[i];
    }
    return ended;
}

// The line of text that begins with start, without its line end (a
// terminal may add a CR of its own).
inline std::string lineStarting(const std::string& text, const std::string& start) {
    const std::size_t at = text.find(start);
    if (at == std::string::npos) {
        return "";
    }
    std::string line = text.substr(at, text.find('\n', at) - at);
    while (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

} // namespace qm::test
