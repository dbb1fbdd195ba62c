#include "platform/posix/lease_open.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::platform {

int openWaitingOutLease(const char* path, int flags, mode_t mode) {
    const int fd = ::open(path, flags, mode);
    if (fd >= 0 || errno != EWOULDBLOCK || (flags & O_NONBLOCK) == 0) {
        return fd;
    }
    // The open that waits goes through a path descriptor of the file the
    // first open met (O_PATH breaks no lease), so that nothing put in its
    // place meanwhile, a FIFO above all, is what it waits on.
    const int place = ::open(path, O_PATH | O_CLOEXEC | (flags & O_NOFOLLOW));
    struct stat file {};
    if (place < 0 || ::fstat(place, &file) != 0 || !S_ISREG(file.st_mode)) {
        if (place >= 0) {
            ::close(place);
        }
        errno = EWOULDBLOCK;
        return -1;
    }
    const std::string same = "/proc/self/fd/" + std::to_string(place);
    const int waited = ::open(same.c_str(), flags & ~(O_NONBLOCK | O_CREAT | O_EXCL | O_TRUNC));
    const int error = errno;
    ::close(place);
    if (waited < 0) {
        // Without /proc the file cannot be opened again as itself: the
        // lease stands as the first open met it.
        errno = error == ENOENT ? EWOULDBLOCK : error;
        return -1;
    }
    if (::fcntl(waited, F_SETFL, ::fcntl(waited, F_GETFL) | O_NONBLOCK) != 0) {
        const int failed = errno;
        ::close(waited);
        errno = failed;
        return -1;
    }
    return waited;
}

} // namespace qm::platform
