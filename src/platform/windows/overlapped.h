// A file offset as the Windows calls that take one want it: split into the
// two halves of an OVERLAPPED.
#pragma once

#include <cstdint>
#include <windows.h>

namespace qm::platform {

inline OVERLAPPED overlappedAt(std::int64_t offset) {
    OVERLAPPED position = {};
    const auto bits = static_cast<std::uint64_t>(offset);
    position.Offset = static_cast<DWORD>(bits & 0xFFFFFFFFu);
    position.OffsetHigh = static_cast<DWORD>(bits >> 32);
    return position;
}

} // namespace qm::platform
