// One spelling for every path to a file that may not exist yet, so that a
// page named by another path to a report the dry run only foresaw is known.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qm::platform {

// The directory of path with its links and dots resolved, then the last
// part as given ("./a", "a" and "$PWD/../d/a" in d are one); nothing when
// the directory cannot be resolved or the last part names no file.
std::optional<std::string> normalPath(std::string_view path);

} // namespace qm::platform
