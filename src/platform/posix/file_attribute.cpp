#include "platform/posix/file_attribute.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::platform {

Refusal attributeRefusal(int fd) {
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
        return Refusal::Unknown;
    }
    return (flags & FS_IMMUTABLE_FL) != 0 ? Refusal::Immutable
           : (flags & FS_APPEND_FL) != 0  ? Refusal::AppendOnly
                                          : Refusal::Unknown;
}

Refusal attributeRefusalAt(int directory, const char* name) {
    struct stat status {};
    if (::fstatat(directory, name, &status, 0) != 0 || !S_ISREG(status.st_mode)) {
        return Refusal::Unknown;
    }
    const int fd = ::openat(directory, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return Refusal::Unknown;
    }
    const Refusal refusal = attributeRefusal(fd);
    ::close(fd);
    return refusal;
}

bool appendOnlyDirectory(int directory) {
    const int fd = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    int flags = 0;
    const bool appendOnly =
        ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL) != 0;
    ::close(fd);
    return appendOnly;
}

bool AppendOnlyDirectories::of(int directory) {
    struct stat status {};
    if (::fstat(directory, &status) != 0) {
        return appendOnlyDirectory(directory);
    }
    for (const auto& [id, appendOnly] : seen_) {
        if (id == idOf(status)) {
            return appendOnly;
        }
    }
    seen_.emplace_back(idOf(status), appendOnlyDirectory(directory));
    return seen_.back().second;
}

} // namespace qm::platform
