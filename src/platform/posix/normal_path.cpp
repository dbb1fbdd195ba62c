/*
 * Splits the path at its last slash and resolves only the directory, so the file may be missing
 * and a link in its own name stays unfollowed.
 */
#include "platform/posix/normal_path.h"

#include <climits>
#include <cstdlib>

namespace qm::platform {

std::optional<std::string> normalPath(std::string_view path) {
    const auto slash = path.rfind('/');
    // The slash is kept, so "/a" resolves "/" and not an empty name.
    const std::string directory =
        slash == std::string_view::npos ? "." : std::string(path.substr(0, slash + 1));
    const std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (last.empty() || last == "." || last == "..") {
        return std::nullopt;
    }
    char resolved[PATH_MAX];
    if (::realpath(directory.c_str(), resolved) == nullptr) {
        return std::nullopt;
    }
    std::string normal(resolved);
    // Only the root already ends in a slash: "/a" must not become "//a".
    if (!normal.ends_with('/')) {
        normal += '/';
    }
    return normal + std::string(last);
}

} // namespace qm::platform
