#include "platform/posix/page_file.h"

#include "platform/posix/breaks_held.h"
#include "platform/posix/write_all.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace qm::platform {

namespace {

constexpr std::uint8_t AccessDenied = 5;

Result failedWith(int error) {
    return Result{codeFromHostError(error), 0};
}

// Without O_NONBLOCK the open of a FIFO with no reader would wait for ever;
// once open, the writes wait for a slow reader as they should.
Result writeThrough(const std::string& target, std::span<const std::byte> bytes) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        return failedWith(errno);
    }
    int error = ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0 ? 0 : errno;
    error = error != 0 ? error : writeAll(fd, bytes.data(), bytes.size());
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    return error == 0 ? Result{0, bytes.size()} : failedWith(error);
}

Result replaceByRename(const std::string& target, const struct stat* existing,
                       std::span<const std::byte> bytes) {
    const auto slash = target.rfind('/');
    std::string temporary =
        (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + ".qmrank-" +
        target.substr(slash + 1) + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        // Only the page's directory can be missing here: path not found,
        // as DOS and Windows say.
        return failedWith(errno == ENOENT ? ENOTDIR : errno);
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const mode_t mode = existing != nullptr ? existing->st_mode & 0777 : 0666 & ~mask;
    int error = ::fchmod(fd, mode) == 0 ? 0 : errno;
    error = error != 0 ? error : writeAll(fd, bytes.data(), bytes.size());
    error = error != 0 || ::fsync(fd) == 0 ? error : errno;
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    error = error != 0 || ::rename(temporary.c_str(), target.c_str()) == 0 ? error : errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        return failedWith(error);
    }
    return Result{0, bytes.size()};
}

} // namespace

Result writePage(std::string_view path, std::span<const std::byte> bytes,
                 const PosixKnownFiles& known) {
    const BreaksHeld whole;
    const std::string target(path);
    struct stat name {
    }, file{};
    const bool exists = ::lstat(target.c_str(), &name) == 0;
    const bool reaches = exists && ::stat(target.c_str(), &file) == 0; // through a link
    if (exists && known.isGameFileOrReport(idOf(name))) {
        return Result{AccessDenied, 0};
    }
    if (reaches && S_ISDIR(file.st_mode)) {
        return failedWith(EISDIR);
    }
    if (reaches && !S_ISREG(file.st_mode)) {
        return writeThrough(target, bytes);
    }
    return replaceByRename(target, exists && S_ISREG(name.st_mode) ? &name : nullptr, bytes);
}

} // namespace qm::platform
