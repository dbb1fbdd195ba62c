// errno values mapped onto the DOS numbering that the failure message reports.
#include "platform/host.h"

#include <cerrno>

namespace qm::platform {

std::uint8_t codeFromHostError(int hostError) {
    switch (hostError) {
    case 0:
        return 0;
    case ENOENT:
        return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return 3;
    case EMFILE:
    case ENFILE:
        return 4;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
        return 5;
    case EBADF:
        return 6;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return 101;
    case EROFS:
        return 150; // write-protected medium
    case ENXIO:
    case ENODEV:
        return 152; // drive not ready
    default:
        return 162; // general failure, EIO among them
    }
}

} // namespace qm::platform
