#include "platform/posix/write_all.h"

#include <cerrno>
#include <unistd.h>

namespace qm::platform {

int writeAll(int fd, const void* data, std::size_t size) {
    const auto* next = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t count = ::write(fd, next, size);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return errno;
        }
        if (count == 0) {
            return ENOSPC;
        }
        next += count;
        size -= static_cast<std::size_t>(count);
    }
    return 0;
}

} // namespace qm::platform
