#include "platform/posix/history_file.h"

#include "platform/codes.h"
#include "platform/page_names.h"
#include "platform/posix/breaks_held.h"
#include "platform/posix/in_use.h"
#include "platform/posix/lease_open.h"
#include "platform/posix/page_file.h"
#include "platform/posix/path_walk.h"
#include "platform/process.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace qm::platform {

namespace {

using code::AccessDenied;
constexpr int Flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

Result failedWith(int error) {
    return Result{codeFromHostError(error), 0};
}

// An open for writing refused by the system, with its one cause where the
// error tells it: a file there is the user's to write or no one's; a
// missing one is made in its directory.
Result writeRefused(int error, bool exists) {
    Result result = failedWith(error);
    if (error == EACCES) {
        result.refusal = exists ? Refusal::ReadOnly : Refusal::DirectoryNotWritable;
    } else if (error == EPERM && exists) {
        result.refusal = Refusal::Immutable;
    }
    return result;
}

Result closedWith(int fd, Result result) {
    ::close(fd);
    return result;
}

// A name that a later run would take for one of the game's files or reports
// (PLAYER.QM or rankings.txt in any case, in the game's directory).
bool gameName(const std::string& path) {
    struct stat directory {
    }, game{};
    return isGameFileName(finalName(path)) && ::stat(directoryOf(path).c_str(), &directory) == 0 &&
           ::stat(".", &game) == 0 && idOf(directory) == idOf(game);
}

// What the history's name leads to through any links, if anything.
struct Found {
    bool exists = false;
    struct stat status {};
};

// What the history's name is and leads to, for the decision that the run
// and a view both make before anything is opened for writing; a failure of
// the system's to say, or nothing.
std::optional<Result> lookAt(const std::string& path, const PosixKnownFiles& known,
                             std::span<const FileId> gameFiles,
                             std::optional<std::uint64_t> sizeLimit, Found& found,
                             HistoryFacts& facts) {
    struct stat own {};
    const bool named = ::lstat(path.c_str(), &own) == 0;
    found.exists = ::stat(path.c_str(), &found.status) == 0;
    if (!found.exists && errno != ENOENT) {
        return failedWith(errno);
    }
    facts.linkToNothing = named && S_ISLNK(own.st_mode) && !found.exists;
    facts.page.gameNameInGameDirectory = gameName(path);
    facts.page.nameKnown = named && known.isGameFileOrReport(idOf(own));
    facts.page.reached = found.exists ? kindOf(found.status) : FileKind::None;
    facts.page.reachedKnown = found.exists && known.isGameFileOrReport(idOf(found.status));
    // What the line reaches may be a file of the game that the run has not
    // opened yet.
    facts.gameFile = found.exists && std::find(gameFiles.begin(), gameFiles.end(),
                                               idOf(found.status)) != gameFiles.end();
    facts.atSizeLimit =
        found.exists && sizeLimit && static_cast<std::uint64_t>(found.status.st_size) >= *sizeLimit;
    return std::nullopt;
}

// The last into.size() bytes of the regular file open for reading on fd,
// of size bytes.
Result readEnd(int fd, std::uint64_t size, std::span<std::byte> into) {
    const std::size_t wanted = size < into.size() ? static_cast<std::size_t>(size) : into.size();
    const off_t from = static_cast<off_t>(size - wanted);
    Result result;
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
    return result;
}

// A spare descriptor in look, for the one the run's open would hold.
Result held(HistoryLook& look) {
    look.held = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
    return look.held >= 0 ? Result{} : failedWith(errno);
}

// An immutable file (chattr +i) takes no write, whatever its mode says; an
// append-only one (+a) takes appends, as the history's are.
bool immutable(int fd) {
    int flags = 0;
    return ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_IMMUTABLE_FL) != 0;
}

// Room for the whole line at the end of a regular file of size bytes, made
// before a byte of it goes out, so that its write cannot come back short
// where the system can say so beforehand: a line that would pass the limit
// on file size, and a disk without room for it, where the file system
// reserves room (fallocate; an append-only file allows it). Elsewhere the
// write is made as it always was.
int roomFor(int fd, std::uint64_t size, std::size_t length,
            std::optional<std::uint64_t> sizeLimit) {
    if (sizeLimit && size + length > *sizeLimit) {
        return EFBIG;
    }
    while (::fallocate(fd, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(size),
                       static_cast<off_t>(length)) != 0) {
        if (errno != EINTR) {
            return errno == ENOSPC || errno == EDQUOT || errno == EFBIG ? errno : 0;
        }
    }
    return 0;
}

} // namespace

Result openHistoryFile(std::string_view path, std::span<std::byte> into,
                       const PosixKnownFiles& known, std::span<const FileId> gameFiles,
                       std::optional<std::uint64_t> sizeLimit, int& fd, bool& made) {
    const std::string name(path);
    Found found;
    HistoryFacts facts;
    if (const auto failed = lookAt(name, known, gameFiles, sizeLimit, found, facts)) {
        return *failed;
    }
    if (const auto refused = historyRefused(facts)) {
        return *refused;
    }
    // A regular file is opened for reading first: a FIFO is never read, so
    // that this process is never the reader its open for writing finds.
    const bool regular = found.exists && S_ISREG(found.status.st_mode);
    const int reader = regular ? openWaitingOutLease(name.c_str(), O_RDONLY | Flags) : -1;
    if (regular && reader < 0) {
        return failedWith(errno);
    }
    // A missing history is made only as a new name of its own (O_EXCL takes
    // no link), and one that was found is never made again: a name changed
    // since the decision fails the open rather than making a file elsewhere.
    const int making = found.exists ? 0 : O_CREAT | O_EXCL;
    const int writer =
        openWaitingOutLease(name.c_str(), O_WRONLY | O_APPEND | making | Flags, 0666);
    if (writer < 0) {
        const int error = errno;
        if (reader >= 0) {
            ::close(reader);
        }
        // The file itself is made when missing: what is missing is a
        // directory on its path, as for a page.
        return error == ENOENT ? Result{code::PathNotFound, 0} : writeRefused(error, found.exists);
    }
    // Both descriptors are of the file decided on, or of a new file.
    struct stat opened {
    }, read{};
    const bool same =
        ::fstat(writer, &opened) == 0 &&
        (found.exists ? idOf(opened) == idOf(found.status) : S_ISREG(opened.st_mode)) &&
        (reader < 0 || (::fstat(reader, &read) == 0 && idOf(read) == idOf(opened)));
    Result result = same ? Result{} : Result{AccessDenied, 0};
    if (same && reader >= 0) {
        result = readEnd(reader, static_cast<std::uint64_t>(read.st_size), into);
    }
    if (reader >= 0) {
        ::close(reader);
    }
    if (result.code != 0) {
        if (!found.exists && same) {
            removeMadeHistory(name, idOf(opened));
        }
        return closedWith(writer, result);
    }
    fd = writer;
    made = !found.exists;
    return result;
}

void removeMadeHistory(std::string_view path, const FileId& id) {
    const std::string name(path);
    struct stat now {};
    if (::lstat(name.c_str(), &now) == 0 && S_ISREG(now.st_mode) && idOf(now) == id &&
        now.st_size == 0) {
        ::unlink(name.c_str());
    }
}

Result foreseeHistoryFile(std::string_view path, std::span<std::byte> into,
                          const PosixKnownFiles& known, std::span<const FileId> gameFiles,
                          std::optional<std::uint64_t> sizeLimit, HistoryLook& look) {
    const std::string name(path);
    Found found;
    HistoryFacts facts;
    if (const auto failed = lookAt(name, known, gameFiles, sizeLimit, found, facts)) {
        return *failed;
    }
    // The first refusal is the run's answer: nothing more is looked at.
    if (const auto refused = historyRefused(facts)) {
        return *refused;
    }
    if (!found.exists) {
        // Made where the real run would make it: in a directory that
        // exists and takes a new file.
        if (const auto missing = firstMissing(name); missing && missing->more) {
            return Result{code::PathNotFound, 0};
        }
        if (::faccessat(AT_FDCWD, directoryOf(name).c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
            return errno == ENOENT ? Result{code::PathNotFound, 0} : writeRefused(errno, false);
        }
        look.size = 0;
        return held(look);
    }
    if (::faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) != 0) {
        return writeRefused(errno, true);
    }
    // A socket cannot be opened.
    if (S_ISSOCK(found.status.st_mode)) {
        return failedWith(ENXIO);
    }
    if (S_ISFIFO(found.status.st_mode)) {
        look.reader = readerOf(found.status);
    }
    // A device is opened for reading and let go, as a view opens what it
    // looks at: one that is not there cannot be opened either way.
    if (S_ISCHR(found.status.st_mode)) {
        const int device = ::open(name.c_str(), O_RDONLY | Flags);
        if (device < 0) {
            return failedWith(errno);
        }
        ::close(device);
    }
    if (!S_ISREG(found.status.st_mode)) {
        look.size.reset();
        return held(look);
    }
    const int file = openWaitingOutLease(name.c_str(), O_RDONLY | Flags);
    if (file < 0) {
        return failedWith(errno);
    }
    struct stat read {};
    if (::fstat(file, &read) != 0 || idOf(read) != idOf(found.status)) {
        return closedWith(file, Result{AccessDenied, 0});
    }
    if (immutable(file)) {
        return closedWith(file, writeRefused(EPERM, true));
    }
    look.size = static_cast<std::uint64_t>(read.st_size);
    // The run's open holds its reader and its writer at once.
    if (const Result writer = held(look); writer.code != 0) {
        return closedWith(file, writer);
    }
    return closedWith(file, readEnd(file, *look.size, into));
}

Result appendToHistory(int fd, std::span<const std::byte> bytes, const PosixKnownFiles& known,
                       std::optional<std::uint64_t> sizeLimit) {
    const BreaksHeld whole;
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        const int error = errno;
        return closedWith(fd, failedWith(error));
    }
    // A report made on the same file since it was opened.
    if (known.isGameFileOrReport(idOf(status))) {
        return closedWith(fd, Result{AccessDenied, 0});
    }
    const bool regular = S_ISREG(status.st_mode);
    // A FIFO opened without blocking: the line waits for a slow reader.
    int error = ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0 ? 0 : errno;
    if (error == 0 && regular) {
        error = roomFor(fd, static_cast<std::uint64_t>(status.st_size), bytes.size(), sizeLimit);
    }
    ssize_t count = -1;
    while (error == 0) {
        count = ::write(fd, bytes.data(), bytes.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        error = count < 0 ? errno : static_cast<std::size_t>(count) < bytes.size() ? ENOSPC : 0;
        break;
    }
    // Where this run's bytes end: the file is opened for appending, so
    // another game's run that shares the history may have added its line
    // since the length above was taken, and this line then follows it.
    const off_t end = count > 0 && regular ? ::lseek(fd, 0, SEEK_CUR) : -1;
    if (error == 0 && regular && ::fsync(fd) != 0) {
        error = errno;
    }
    // What a short write left is cut off again, and never more than it: a
    // line before it is another run's, and one after it too, which leaves
    // this one where it is. Where even that is refused (an append-only
    // file), or cannot be done, the words must say that part of a line is
    // left.
    bool partLeft = false, lineStays = false;
    if (error != 0 && regular && count > 0) {
        struct stat now {};
        const bool last = end >= count && ::fstat(fd, &now) == 0 && now.st_size == end;
        int cut = last ? 0 : -1;
        while (last && (cut = ::ftruncate(fd, end - count)) != 0 && errno == EINTR) {
        }
        partLeft = cut != 0 && static_cast<std::size_t>(count) < bytes.size();
        lineStays = cut != 0 && static_cast<std::size_t>(count) == bytes.size();
    }
    // Once the whole line is in and on the disk, the run is complete: a
    // close that fails then (an I/O error some file systems give again
    // there) has lost nothing, and a run made again for it would hold the
    // night twice.
    const bool lineOnDisk = error == 0 && regular;
    if (::close(fd) != 0 && error == 0 && !lineOnDisk) {
        error = errno;
    }
    // The line is in: a break held back meanwhile now says so as it ends
    // the run.
    if (error == 0) {
        runCompleted();
        return Result{code::Success, bytes.size()};
    }
    Result failed = failedWith(error);
    failed.refusal = partLeft    ? Refusal::PartOfLineLeft
                     : lineStays ? Refusal::LineStays
                                 : Refusal::Unknown;
    return failed;
}

} // namespace qm::platform
