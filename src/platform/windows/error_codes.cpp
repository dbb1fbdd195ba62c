// Windows error numbers mapped onto the DOS numbering that the failure
// message reports. The low numbers already follow it.
#include "platform/host.h"

#include <windows.h>

namespace qm::platform {

std::uint8_t codeFromHostError(int hostError) {
    switch (hostError) {
    case 0:
        return 0;
    case ERROR_FILE_NOT_FOUND:      // 2
    case ERROR_PATH_NOT_FOUND:      // 3
    case ERROR_TOO_MANY_OPEN_FILES: // 4
    case ERROR_ACCESS_DENIED:       // 5
    case ERROR_INVALID_HANDLE:      // 6
    case ERROR_INVALID_ACCESS:      // 12
        return static_cast<std::uint8_t>(hostError);
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
        return 3;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return 5;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
        return 101;
    default:
        break;
    }
    // The device errors 19 (write-protected) to 31 (general failure) are the
    // DOS critical errors 0 to 12: 150 plus that number.
    if (hostError >= ERROR_WRITE_PROTECT && hostError <= ERROR_GEN_FAILURE) {
        return static_cast<std::uint8_t>(150 + hostError - ERROR_WRITE_PROTECT);
    }
    return 162;
}

} // namespace qm::platform
