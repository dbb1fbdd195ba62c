// Windows error numbers mapped onto the DOS numbering that the failure
// message reports. The low numbers already follow it.
#include "platform/host.h"

#include <windows.h>

namespace qm::platform {

std::uint8_t codeFromHostError(int hostError) {
    switch (hostError) {
    case 0:
        return code::Success;
    case ERROR_FILE_NOT_FOUND:
        return code::FileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
        return code::PathNotFound;
    case ERROR_TOO_MANY_OPEN_FILES:
        return code::TooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return code::AccessDenied;
    case ERROR_INVALID_HANDLE:
        return code::InvalidHandle;
    case ERROR_INVALID_ACCESS:
        return code::InvalidAccess;
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_FULL:
        return code::ShortWrite;
    default:
        break;
    }
    // The device errors 19 (write-protected) to 31 (general failure) are the
    // DOS critical errors 0 to 12.
    if (hostError >= ERROR_WRITE_PROTECT && hostError <= ERROR_GEN_FAILURE) {
        return static_cast<std::uint8_t>(code::CriticalError + (hostError - ERROR_WRITE_PROTECT));
    }
    return code::GeneralFailure;
}

} // namespace qm::platform
