// A file as the POSIX host knows it: by device and inode, whatever its name.
#pragma once

#include "platform/known_files.h"

#include <sys/stat.h>

namespace qm::platform {

struct FileId {
    dev_t device;
    ino_t inode;
    friend bool operator==(const FileId&, const FileId&) = default;
};

inline FileId idOf(const struct stat& status) {
    return FileId{status.st_dev, status.st_ino};
}

using PosixKnownFiles = KnownFiles<FileId>;

} // namespace qm::platform
