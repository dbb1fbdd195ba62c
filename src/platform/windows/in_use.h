// Whether the game is in use: another program has a data file open for
// writing, or holds a byte-range lock on its records. Windows does not say
// which program.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qm::platform {

// path (UTF-8) is the file as the run will open it, name as the run names it; this
// process must not have the file open for writing itself.
std::optional<std::string> holderOfGameFile(const std::string& path, std::string_view name);

// Whether another qmrank holds the run lock on the file at path.
bool heldByAnotherRun(const std::string& path);

} // namespace qm::platform
