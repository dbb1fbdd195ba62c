#include "platform/posix/in_use.h"

#include "platform/run_lock.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::platform {

namespace {

std::string readSmallFile(const std::string& path) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return text;
    }
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

// The name the process table gives a process, or empty where it is hidden.
std::string processName(long pid) {
    std::string name = readSmallFile("/proc/" + std::to_string(pid) + "/comm");
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) {
        name.pop_back();
    }
    return name;
}

// A holder of the game in words, and whether it is this qmrank. At the look
// this qmrank has opened and locked no game file itself, so a descriptor of
// its own that holds one was given to it when it started.
GameHolder holderText(std::string words, long pid) {
    if (pid == ::getpid()) {
        return {std::move(words) + "this qmrank (process " + std::to_string(pid) +
                    "), through a descriptor it was started with",
                true, false, pid};
    }
    const std::string name = processName(pid);
    return {std::move(words) + "process " + std::to_string(pid) +
                (name.empty() ? "" : " (" + name + ")"),
            false, false, pid};
}

// The access mode of an open file description, from its fdinfo "flags:",
// or -1 where it shows none.
long accessMode(const std::string& fdinfo) {
    const auto at = fdinfo.find("flags:");
    if (at == std::string::npos) {
        return -1;
    }
    return std::strtol(fdinfo.c_str() + at + 6, nullptr, 8) & O_ACCMODE;
}

bool writable(const std::string& fdinfo) {
    const long mode = accessMode(fdinfo);
    return mode >= 0 && mode != O_RDONLY;
}

bool readable(const std::string& fdinfo) {
    const long mode = accessMode(fdinfo);
    return mode >= 0 && mode != O_WRONLY;
}

// An open-file-description lock of this description on the game: a "lock:"
// line of its fdinfo that is an OFDLCK short of a view's mark and the run
// lock.
bool locksARecord(const std::string& fdinfo) {
    std::istringstream lines(fdinfo);
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("lock:") || line.find("OFDLCK") == std::string::npos) {
            continue;
        }
        std::istringstream words(line);
        std::string word, start;
        for (int i = 0; i < 8 && words >> word; ++i) {
            start = word; // the eighth word is the first byte locked
        }
        if (std::strtoll(start.c_str(), nullptr, 10) < ViewMarkOffset) {
            return true;
        }
    }
    return false;
}

// Another run is known by its run lock alone, whatever its name: a holder
// without the lock is the game.
struct Found {
    long pid = 0; // 0: none seen
};

// Whether a descriptor of process pid on the file pleases wanted (its
// fdinfo).
template <typename Wanted> bool processHas(long pid, const struct stat& file, Wanted wanted) {
    const std::string base = "/proc/" + std::to_string(pid);
    const int fdDir = ::open((base + "/fd").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fdDir < 0) {
        return false;
    }
    DIR* descriptors = ::fdopendir(fdDir);
    if (descriptors == nullptr) {
        ::close(fdDir);
        return false;
    }
    bool has = false;
    while (const dirent* fd = ::readdir(descriptors)) {
        struct stat status {};
        if (fd->d_name[0] == '.' || ::fstatat(fdDir, fd->d_name, &status, 0) != 0 ||
            status.st_dev != file.st_dev || status.st_ino != file.st_ino) {
            continue;
        }
        if (wanted(readSmallFile(base + "/fdinfo/" + fd->d_name))) {
            has = true;
            break;
        }
    }
    ::closedir(descriptors);
    return has;
}

// Every descriptor of another process on the file, as the process table
// shows it: the first whose fdinfo pleases wanted, those of process first
// before all others; this process's own only when no other has one.
// Processes of another user are hidden from an ordinary user.
template <typename Wanted>
Found findDescriptor(const struct stat& file, Wanted wanted, long first = 0) {
    Found found;
    const long self = ::getpid();
    if (first > 0 && first != self && processHas(first, file, wanted)) {
        found.pid = first;
        return found;
    }
    if (DIR* processes = ::opendir("/proc")) {
        while (const dirent* process = ::readdir(processes)) {
            char* end = nullptr;
            const long pid = std::strtol(process->d_name, &end, 10);
            if (*end == '\0' && pid > 0 && pid != self && processHas(pid, file, wanted)) {
                found.pid = pid;
                break;
            }
        }
        ::closedir(processes);
    }
    if (found.pid == 0 && processHas(self, file, wanted)) {
        found.pid = self;
    }
    return found;
}

// Whether a read lease could be had: refused while anyone has the file open
// for writing, one call that answers for every process, those hidden from
// this user too. The lease is given back at once, so a writer that opens
// meanwhile waits no longer than that. Such a writer breaks the lease with
// SIGIO, which would end this process: the signal is held back while the
// lease is held, taken off afterwards, and the break counts as in use.
enum class Lease { Had, Broken, Refused, NotHere };

Lease tryLease(int fd) {
    sigset_t leaseSignal;
    sigemptyset(&leaseSignal);
    sigaddset(&leaseSignal, SIGIO);
    sigset_t before;
    ::sigprocmask(SIG_BLOCK, &leaseSignal, &before);
    sigset_t pendingBefore;
    ::sigpending(&pendingBefore);
    const bool alreadyPending = sigismember(&pendingBefore, SIGIO) == 1;
    Lease lease = Lease::Had;
    if (::fcntl(fd, F_SETLEASE, F_RDLCK) != 0) {
        lease = errno == EAGAIN ? Lease::Refused : Lease::NotHere; // another owner's file
    } else {
        const bool broken = ::fcntl(fd, F_GETLEASE) != F_RDLCK;
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
        sigset_t pending;
        ::sigpending(&pending);
        const bool signalled = sigismember(&pending, SIGIO) == 1;
        if (signalled) {
            const timespec now{};
            ::sigtimedwait(&leaseSignal, nullptr, &now);
        }
        if (broken || (signalled && !alreadyPending)) {
            lease = Lease::Broken;
        }
    }
    ::sigprocmask(SIG_SETMASK, &before, nullptr);
    return lease;
}

std::optional<GameHolder> openForWriting(int fd, std::string_view name, Naming naming) {
    const Lease lease = tryLease(fd);
    if (lease == Lease::Had) {
        return std::nullopt;
    }
    const bool writerSeen = lease != Lease::NotHere;
    struct stat file {};
    if (::fstat(fd, &file) != 0 || !S_ISREG(file.st_mode)) {
        return std::nullopt;
    }
    if (writerSeen && !naming.name) {
        return GameHolder{};
    }
    const Found found = findDescriptor(file, writable, static_cast<long>(naming.first));
    if (found.pid != 0) {
        return holderText(std::string(name) + " is open for writing in ", found.pid);
    }
    if (!writerSeen) {
        return std::nullopt;
    }
    return GameHolder{
        std::string(name) +
        " is open for writing in a process that this system does not show (another user's)"};
}

GameHolder recordLock(int fd, const struct flock& lock, std::string_view name,
                      std::int64_t recordSize, Naming naming) {
    if (!naming.name) {
        return {};
    }
    // A classic POSIX lock tells its process; an open-file-description lock
    // is found in the fdinfo of the description that holds it.
    long pid = lock.l_pid;
    struct stat file {};
    if (pid <= 0 && ::fstat(fd, &file) == 0) {
        pid = findDescriptor(file, locksARecord, static_cast<long>(naming.first)).pid;
    }
    // A lock beyond the file's last byte lies on no record that is there.
    const bool pastTheRecords = ::fstat(fd, &file) == 0 && lock.l_start >= file.st_size;
    const std::string text =
        std::string(name) +
        (pastTheRecords ? " has a lock past the end of its records"
                        : " has a lock on record " + std::to_string(lock.l_start / recordSize)) +
        " held by ";
    if (pid <= 0) {
        return {text + "a process that this system does not show"};
    }
    return holderText(text, pid);
}

// Whether a thread of another process waits in the open of a FIFO for the
// other end: the process table does not say which FIFO, nor which end.
bool waitsToOpenAFifo() {
    DIR* processes = ::opendir("/proc");
    if (processes == nullptr) {
        return false;
    }
    const long self = ::getpid();
    bool waits = false;
    while (const dirent* process = ::readdir(processes)) {
        char* end = nullptr;
        const long pid = std::strtol(process->d_name, &end, 10);
        if (*end != '\0' || pid <= 0 || pid == self) {
            continue;
        }
        const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
        if (DIR* threads = ::opendir(tasks.c_str())) {
            while (const dirent* thread = ::readdir(threads)) {
                waits = waits || (thread->d_name[0] != '.' &&
                                  readSmallFile(tasks + "/" + thread->d_name + "/wchan")
                                      .starts_with("wait_for_partner"));
            }
            ::closedir(threads);
        }
        if (waits) {
            break;
        }
    }
    ::closedir(processes);
    return waits;
}

} // namespace

FifoReader readerOf(const struct stat& fifo) {
    if (findDescriptor(fifo, readable).pid != 0) {
        return FifoReader::Reading;
    }
    return waitsToOpenAFifo() ? FifoReader::CannotTell : FifoReader::None;
}

Look lookAt(int fd, std::string_view name, std::int64_t recordSize, Naming naming) {
    Look look;
    // Any lock of another on the file up to the run lock's byte.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = RunLockOffset + 1;
    const bool locked = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    if (locked && lock.l_start == RunLockOffset && lock.l_type == F_WRLCK) {
        look.anotherRun = true;
        return look;
    }
    if (locked && lock.l_start >= ViewMarkOffset) {
        // A view's share, or a reader of the run lock's byte, which the
        // run's own lock meets: the game is looked at short of them.
        lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_len = ViewMarkOffset;
        if (::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK) {
            look.holder = recordLock(fd, lock, name, recordSize, naming);
            return look;
        }
    } else if (locked) {
        look.holder = recordLock(fd, lock, name, recordSize, naming);
        return look;
    }
    look.holder = openForWriting(fd, name, naming);
    return look;
}

} // namespace qm::platform
