#include "platform/posix/history_file.h"

#include "platform/codes.h"
#include "platform/page_names.h"
#include "platform/posix/breaks_held.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace qm::platform {

namespace {

using code::AccessDenied;
constexpr int Flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

Result failedWith(int error) {
    return Result{codeFromHostError(error), 0};
}

// A name that a later run would take for one of the game's files or reports
// (PLAYER.QM or rankings.txt in any case, in the game's directory), as the
// pages refuse it.
bool gameName(const std::string& path) {
    struct stat directory {
    }, game{};
    return isGameFileName(finalName(path)) && ::stat(directoryOf(path).c_str(), &directory) == 0 &&
           ::stat(".", &game) == 0 && idOf(directory) == idOf(game);
}

// 0 when fd is a file the run may use as its history, else the errno or -1
// for one of the game's files or reports.
int refusal(int fd, struct stat& status, const PosixKnownFiles& known) {
    if (::fstat(fd, &status) != 0) {
        return errno;
    }
    if (S_ISDIR(status.st_mode)) {
        return EISDIR;
    }
    return known.isGameFileOrReport(idOf(status)) ? -1 : 0;
}

Result refused(int fd, int why) {
    ::close(fd);
    return why < 0 ? Result{AccessDenied, 0} : failedWith(why);
}

} // namespace

Result readHistoryEnd(std::string_view path, std::span<std::byte> into,
                      const PosixKnownFiles& known) {
    if (gameName(std::string(path))) {
        return Result{AccessDenied, 0};
    }
    const int fd = ::open(std::string(path).c_str(), O_RDONLY | Flags);
    if (fd < 0) {
        return failedWith(errno);
    }
    struct stat status {};
    if (const int why = refusal(fd, status, known); why != 0) {
        return refused(fd, why);
    }
    Result result;
    if (S_ISREG(status.st_mode)) {
        const auto size = static_cast<std::uint64_t>(status.st_size);
        const std::size_t wanted =
            size < into.size() ? static_cast<std::size_t>(size) : into.size();
        const off_t from = static_cast<off_t>(size - wanted);
        std::size_t got = 0;
        while (got < wanted) {
            const ssize_t count =
                ::pread(fd, into.data() + got, wanted - got, from + static_cast<off_t>(got));
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count <= 0) {
                result = count < 0 ? failedWith(errno) : result;
                break;
            }
            got += static_cast<std::size_t>(count);
        }
        result.bytes = got;
    }
    ::close(fd);
    return result;
}

Result appendHistory(std::string_view path, std::span<const std::byte> bytes,
                     const PosixKnownFiles& known) {
    const BreaksHeld whole;
    if (gameName(std::string(path))) {
        return Result{AccessDenied, 0};
    }
    const int fd = ::open(std::string(path).c_str(), O_WRONLY | O_APPEND | O_CREAT | Flags, 0666);
    if (fd < 0) {
        // The file itself is made when missing: what is missing is a
        // directory on its path, as for a page.
        return errno == ENOENT ? Result{code::PathNotFound, 0} : failedWith(errno);
    }
    struct stat status {};
    if (const int why = refusal(fd, status, known); why != 0) {
        return refused(fd, why);
    }
    const bool regular = S_ISREG(status.st_mode);
    // A FIFO opened without blocking: the line waits for a slow reader.
    int error = ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0 ? 0 : errno;
    ssize_t count = -1;
    while (error == 0) {
        count = ::write(fd, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        error = count < 0 ? errno : static_cast<std::size_t>(count) < bytes.size() ? ENOSPC : 0;
        break;
    }
    if (error == 0 && regular && ::fsync(fd) != 0) {
        error = errno;
    }
    if (error != 0 && regular && count > 0) {
        while (::ftruncate(fd, status.st_size) != 0 && errno == EINTR) {
        }
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    return error == 0 ? Result{code::Success, bytes.size()} : failedWith(error);
}

} // namespace qm::platform
