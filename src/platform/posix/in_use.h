// Whether the game is in use: another process has a data file open for
// writing, or holds a record lock on it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qm::platform {

// fd is a read-only descriptor of the file named name, and the process has
// the file open for writing nowhere else. The holder in words, or nothing.
std::optional<std::string> holderOf(int fd, std::string_view name);

// Whether another qmrank holds the run lock on the file of fd.
bool heldByAnotherRun(int fd);

} // namespace qm::platform
