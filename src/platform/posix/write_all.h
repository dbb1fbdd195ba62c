// Writes every byte, going on after a short write or an interrupted one.
#pragma once

#include <cstddef>

namespace qm::platform {

// 0 when all was written, else the errno of the failure (ENOSPC for a write
// that took nothing and set no error).
int writeAll(int fd, const void* data, std::size_t size);

} // namespace qm::platform
