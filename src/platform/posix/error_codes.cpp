// errno values mapped onto the DOS numbering that the failure message reports.
#include "platform/host.h"

#include <cerrno>

namespace qm::platform {

std::uint8_t codeFromHostError(int hostError) {
    switch (hostError) {
    case 0:
        return code::Success;
    case ENOENT:
        return code::FileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return code::PathNotFound;
    case EMFILE:
    case ENFILE:
        return code::TooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
        return code::AccessDenied;
    case EBADF:
        return code::InvalidHandle;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return code::ShortWrite;
    case EROFS:
        return code::WriteProtected;
    case ENXIO:
    case ENODEV:
        return code::DriveNotReady;
    default:
        return code::GeneralFailure; // EIO among them
    }
}

} // namespace qm::platform
