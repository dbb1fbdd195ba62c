// Where every qmrank, on Linux and on Windows, takes its run lock: one byte
// far beyond the end of any game file, so that the game's own reads, writes
// and record locks never meet it. Wine turns a Windows lock into a POSIX
// record lock on the same byte, so the two builds keep each other out.
#pragma once

#include <cstdint>

namespace qm::platform {

inline constexpr std::int64_t RunLockOffset = 0x7FFF'FFFF'FFFF'FFFE;

// A view shares the run lock's byte with other views, and this byte before
// it too: its mark, which tells a view's share from any other reader's lock
// on the run lock's byte. Both would refuse a real run; only the reader
// refuses a view, which so foretells the run's refusal.
inline constexpr std::int64_t ViewMarkOffset = RunLockOffset - 1;

} // namespace qm::platform
