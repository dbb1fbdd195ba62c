/*
 * Reads, creates, lists, moves and locks files through POSIX calls, telling failures in the
 * system's words or a short text of its own. Where a function returns a plain string, an empty one
 * means success; the others put the words beside their result or in an argument. The functions
 * share no state and look their paths up anew at each call. Only the descriptor that lockForLife
 * leaves open outlasts a call.
 */
#include "platform/league_files.h"

#include "platform/posix/write_all.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::platform {

namespace {

std::string said(int error) {
    return std::strerror(error);
}

// Whether two names are links to one file.
bool sameFile(const std::string& one, const std::string& other) {
    struct stat a {
    }, b{};
    // Inode numbers are unique only within one device, so both are compared. lstat does not follow
    // links, so a symbolic link and its target count as two files.
    return ::lstat(one.c_str(), &a) == 0 && ::lstat(other.c_str(), &b) == 0 &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

FileRead readUpTo(const std::string& path, std::size_t most) {
    FileRead read;
    // O_NONBLOCK lets the open of a FIFO without a writer return at once, so that the check below
    // can turn it away.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        read.missing = errno == ENOENT;
        read.why = said(errno);
        return read;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        read.why = "not a regular file";
        ::close(fd);
        return read;
    }
    // One byte more than most is asked for, so that a longer file shows: with most 4, a file of 10
    // bytes gives 5 bytes and a file of 4 gives 4.
    std::string bytes(most + 1, '\0');
    std::size_t have = 0;
    while (have < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + have, bytes.size() - have);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            read.why = said(errno);
            ::close(fd);
            return read;
        }
        if (got == 0) {
            break;
        }
        have += static_cast<std::size_t>(got);
    }
    ::close(fd);
    bytes.resize(have);
    read.bytes = std::move(bytes);
    return read;
}

std::string createPrivate(const std::string& path, const std::string& bytes) {
    // O_EXCL makes a name already there a failure, so the unlink below is reached only once this
    // call has made the file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return said(errno);
    }
    // The mode asked for is cut by the umask only ever to less.
    int error = writeAll(fd, bytes.data(), bytes.size());
    // A write may succeed with its bytes still in memory; fsync brings out a disk's later failure.
    // The error is kept in a variable because close and unlink may change errno.
    if (error == 0 && ::fsync(fd) != 0) {
        error = errno;
    }
    ::close(fd);
    if (error != 0) {
        ::unlink(path.c_str());
        return said(error);
    }
    return "";
}

std::string makeDirectory(const std::string& dir) {
    // EEXIST also comes where the name is no directory, which usableDirectory tells.
    return ::mkdir(dir.c_str(), 0755) == 0 || errno == EEXIST ? "" : said(errno);
}

OwnershipRead ownershipOf(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return {std::nullopt, said(errno)};
    }
    // The mask drops the file type and keeps the permission, set-id and sticky bits: 0100644
    // becomes 0644.
    return {
        Ownership{status.st_uid, ::geteuid(), static_cast<std::uint32_t>(status.st_mode & 07777)},
        ""};
}

std::string usableDirectory(const std::string& dir) {
    struct stat status {};
    if (::stat(dir.c_str(), &status) != 0) {
        return said(errno);
    }
    if (!S_ISDIR(status.st_mode)) {
        return "not a directory";
    }
    if (::access(dir.c_str(), R_OK | W_OK | X_OK) != 0) {
        return said(errno);
    }
    return "";
}

// why is written only when the directory cannot be opened, so an empty list with why unchanged is
// an empty directory.
std::vector<Entry> filesIn(const std::string& dir, std::string& why) {
    std::vector<Entry> names;
    DIR* listing = ::opendir(dir.c_str());
    if (listing == nullptr) {
        why = said(errno);
        return names;
    }
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        struct stat status {};
        // A symbolic link is listed as not regular, even where it leads to a regular file.
        const bool regular =
            ::fstatat(::dirfd(listing), entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(status.st_mode);
        // In seconds, and negative for a file whose time lies ahead of the clock.
        const std::int64_t age = static_cast<std::int64_t>(::time(nullptr)) - status.st_mtime;
        names.push_back({name, regular, age});
    }
    ::closedir(listing);
    // readdir promises no order; sorting makes the result repeatable.
    std::sort(names.begin(), names.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return names;
}

std::string moveIntoBox(const std::string& dir, const std::string& name, const std::string& box) {
    const std::string boxPath = dir + "/" + box;
    if (::mkdir(boxPath.c_str(), 0755) != 0 && errno != EEXIST) {
        return said(errno);
    }
    const std::string from = dir + "/" + name;
    // A taken name moves on to the next number: "a", then "a.1", up to "a.999".
    for (int n = 0; n < 1000; ++n) {
        std::string to = boxPath + "/" + name;
        if (n != 0) {
            to += '.';
            to += std::to_string(n);
        }
        // A hard link never replaces a file; the name in the box is taken
        // first, so a kill between the two leaves the packet in both, which
        // the next merge finishes: the name in the box that is the packet's
        // own file already is its place, and only the inbound's goes.
        const bool linked = ::link(from.c_str(), to.c_str()) == 0;
        const int error = errno; // before the look at the box's name
        if (linked || sameFile(from, to)) {
            if (::unlink(from.c_str()) != 0) {
                return said(errno);
            }
            return "";
        }
        if (error != EEXIST) {
            // Where links cannot be made (a directory among them), a rename
            // that looked first.
            if (error == EPERM || error == EXDEV || error == ENOTSUP) {
                // rename would replace a file of that name, so a taken one is passed over here
                // too.
                if (::access(to.c_str(), F_OK) == 0) {
                    continue;
                }
                return ::rename(from.c_str(), to.c_str()) == 0 ? "" : said(errno);
            }
            return said(error);
        }
    }
    return "too many packets of that name in " + box;
}

std::string removeFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0 ? "" : said(errno);
}

// Waits without limit for another holder. On success the descriptor is left open on purpose, since
// closing it would drop the lock. flock counts each open apart, so a second call on the same file
// in this process would wait for ever.
std::string lockForLife(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        return said(errno);
    }
    while (::flock(fd, LOCK_EX) != 0) {
        if (errno != EINTR) {
            const int error = errno;
            ::close(fd);
            return said(error);
        }
    }
    return "";
}

} // namespace qm::platform
