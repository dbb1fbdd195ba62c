// Host error numbers for the fault seam, on whichever host the tests run.
#pragma once

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

namespace qm::test {

#ifdef _WIN32
inline constexpr int HostIoError = ERROR_GEN_FAILURE;        // 162
inline constexpr int HostDiskFull = ERROR_DISK_FULL;         // 101
inline constexpr int HostAccessDenied = ERROR_ACCESS_DENIED; // 5
#else
inline constexpr int HostIoError = EIO;         // 162
inline constexpr int HostDiskFull = ENOSPC;     // 101
inline constexpr int HostAccessDenied = EACCES; // 5
#endif

} // namespace qm::test
