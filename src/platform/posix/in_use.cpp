#include "platform/posix/in_use.h"

#include "platform/run_lock.h"
#include "platform/unseen_holder.h"
#include "platform/visible_text.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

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
// The process chose it, so it is shown as text, its controls escaped.
std::string processName(long pid) {
    std::string name = readSmallFile("/proc/" + std::to_string(pid) + "/comm");
    if (!name.empty() && name.back() == '\n') {
        name.pop_back(); // the line's end that the kernel adds
    }
    return visibleText(name);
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
    // The other processes whose descriptors were shown, in the order
    // asked: the only ones whose maps can be read too.
    std::vector<long> shown;
};

bool writableOrLocking(const std::string& fdinfo) {
    return writable(fdinfo) || locksARecord(fdinfo);
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether a descriptor of process pid on one of files pleases wanted (its
// fdinfo); shown, if given, gets pid where its descriptors are shown.
template <typename Wanted>
bool processHas(long pid, std::span<const struct stat> files, Wanted wanted,
                std::vector<long>* shown = nullptr) {
    const std::string base = "/proc/" + std::to_string(pid);
    // opendir, not open and fdopendir: two calls fewer for each process.
    DIR* descriptors = ::opendir((base + "/fd").c_str());
    if (descriptors == nullptr) {
        return false;
    }
    if (shown != nullptr) {
        shown->push_back(pid);
    }
    const int fdDir = ::dirfd(descriptors);
    bool has = false;
    while (const dirent* fd = ::readdir(descriptors)) {
        struct stat status {};
        if (fd->d_name[0] == '.' || ::fstatat(fdDir, fd->d_name, &status, 0) != 0 ||
            std::none_of(files.begin(), files.end(),
                         [&](const struct stat& file) { return sameFile(status, file); })) {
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

// Every descriptor on one of files, as the process table shows it: the
// first whose fdinfo pleases wanted, this process's own first (no wait
// sets a game free that it holds itself, whoever shares the descriptor),
// then those of process first, then all others. Without walk, first's
// alone. Processes of another user are hidden from an ordinary user.
template <typename Wanted>
Found findDescriptor(std::span<const struct stat> files, Wanted wanted, long first = 0,
                     bool walk = true) {
    Found found;
    const long self = ::getpid();
    if (walk && processHas(self, files, wanted)) {
        found.pid = self;
        return found;
    }
    if (first > 0 && first != self && processHas(first, files, wanted, &found.shown)) {
        found.pid = first;
        return found;
    }
    if (!walk) {
        return found;
    }
    if (DIR* processes = ::opendir("/proc")) {
        while (const dirent* process = ::readdir(processes)) {
            char* end = nullptr;
            const long pid = std::strtol(process->d_name, &end, 10);
            if (*end == '\0' && pid > 0 && pid != self && pid != first &&
                processHas(pid, files, wanted, &found.shown)) {
                found.pid = pid;
                break;
            }
        }
        ::closedir(processes);
    }
    return found;
}

template <typename Wanted>
Found findDescriptor(const struct stat& file, Wanted wanted, long first = 0, bool walk = true) {
    return findDescriptor(std::span(&file, 1), wanted, first, walk);
}

// Whether process pid maps one of files shared and writable, as its
// /proc/PID/maps shows ("rw-s", the device and inode), which a process may
// keep after closing its descriptor: its writes still reach the file.
bool mapsForWriting(long pid, std::span<const struct stat> files) {
    std::istringstream lines(readSmallFile("/proc/" + std::to_string(pid) + "/maps"));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string range, permissions, offset, device;
        unsigned long long inode = 0;
        if (!(words >> range >> permissions >> offset >> device >> inode) || inode == 0 ||
            permissions.size() < 4 || permissions[1] != 'w' || permissions[3] != 's') {
            continue;
        }
        char* end = nullptr;
        const unsigned long major = std::strtoul(device.c_str(), &end, 16);
        if (*end != ':') {
            continue;
        }
        const unsigned long minor = std::strtoul(end + 1, nullptr, 16);
        if (std::any_of(files.begin(), files.end(), [&](const struct stat& file) {
                return file.st_ino == inode && ::major(file.st_dev) == major &&
                       ::minor(file.st_dev) == minor;
            })) {
            return true;
        }
    }
    return false;
}

// A writer of one of files as findDescriptor finds it, and only where no
// descriptor shows one, a process that maps one of them for writing, among
// those whose descriptors were shown, in the same order (this qmrank maps
// no game file): most writers are found without reading any maps, and the
// process table is read once.
struct Writer {
    long pid = 0;
    bool mapped = false; // through a mapping, no descriptor
};

Writer findWriter(std::span<const struct stat> files, long first, bool walk) {
    const Found found = findDescriptor(files, writable, first, walk);
    if (found.pid != 0) {
        return {found.pid, false};
    }
    const auto mapper = std::find_if(found.shown.begin(), found.shown.end(),
                                     [&](long pid) { return mapsForWriting(pid, files); });
    return mapper == found.shown.end() ? Writer{} : Writer{*mapper, true};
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

// The namespaces of the first user and PID namespace, which the kernel
// numbers alike everywhere.
constexpr ino_t FirstUserNamespace = 0xEFFF'FFFD;
constexpr ino_t FirstPidNamespace = 0xEFFF'FFFC;

bool namespaceIs(const char* path, ino_t first) {
    struct stat space {};
    return ::stat(path, &space) == 0 && space.st_ino == first;
}

// What this process is shown of the process table: root of the first user
// namespace may read every process's descriptors; in the first PID
// namespace no process is outside the table.
ProcessSight processSight() {
    return {::geteuid() == 0 && namespaceIs("/proc/self/ns/user", FirstUserNamespace),
            namespaceIs("/proc/self/ns/pid", FirstPidNamespace)};
}

std::optional<GameHolder> openForWriting(int fd, std::string_view name, Naming naming, Look& look) {
    const Lease lease = tryLease(fd);
    if (lease == Lease::Had) {
        return std::nullopt;
    }
    look.leaseBroken = lease == Lease::Broken;
    bool& undecided = look.undecided;
    const bool writerSeen = lease != Lease::NotHere;
    struct stat file {};
    if (::fstat(fd, &file) != 0 || !S_ISREG(file.st_mode)) {
        return std::nullopt;
    }
    if (!naming.name) {
        undecided = !writerSeen;
        return writerSeen ? std::optional(GameHolder{}) : std::nullopt;
    }
    const Writer writer =
        findWriter(std::span(&file, 1), static_cast<long>(naming.first), naming.walk);
    if (writer.pid != 0) {
        return holderText(std::string(name) + (writer.mapped ? " is mapped for writing in "
                                                             : " is open for writing in "),
                          writer.pid);
    }
    if (!writerSeen || !naming.walk) {
        return std::nullopt;
    }
    return GameHolder{std::string(name) + " is open for writing in " +
                      unseenHolder(processSight())};
}

std::optional<GameHolder> recordLock(int fd, const struct flock& lock, std::string_view name,
                                     std::int64_t recordSize, Naming naming) {
    if (!naming.name) {
        return GameHolder{};
    }
    // A classic POSIX lock tells its process; an open-file-description lock
    // is found in the fdinfo of the description that holds it.
    long pid = lock.l_pid;
    struct stat file {};
    if (pid <= 0 && ::fstat(fd, &file) == 0) {
        pid = findDescriptor(file, locksARecord, static_cast<long>(naming.first), naming.walk).pid;
    }
    if (pid <= 0 && !naming.walk) {
        return std::nullopt;
    }
    // A lock beyond the file's last byte lies on no record that is there;
    // one from the first byte to any end, on every record.
    const bool pastTheRecords = ::fstat(fd, &file) == 0 && lock.l_start >= file.st_size;
    const bool wholeFile = lock.l_start == 0 && lock.l_len == 0;
    const std::string text =
        std::string(name) +
        (wholeFile        ? " has a lock on the whole file"
         : pastTheRecords ? " has a lock past the end of its records"
                          : " has a lock on record " + std::to_string(lock.l_start / recordSize)) +
        " held by ";
    if (pid <= 0) {
        return GameHolder{text + "a process that this system does not show"};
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

// One look at the file, as lookAt's.
Look lookOnce(int fd, std::string_view name, std::int64_t recordSize, Naming naming,
              bool runLockHere) {
    Look look;
    // Any lock of another on the file up to the run lock's byte.
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = RunLockOffset + 1;
    const bool locked = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    if (runLockHere && locked && lock.l_start == RunLockOffset && lock.l_type == F_WRLCK) {
        look.anotherRun = true;
        return look;
    }
    if (locked && lock.l_start >= ViewMarkOffset) {
        // A view's share, or a reader of the run lock's byte, which the
        // run's own lock meets, or on a file that carries no run lock any
        // lock there: the game is looked at short of them.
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
    look.holder = openForWriting(fd, name, naming, look);
    return look;
}

} // namespace

FifoReader readerOf(const struct stat& fifo) {
    if (findDescriptor(fifo, readable).pid != 0) {
        return FifoReader::Reading;
    }
    return waitsToOpenAFifo() ? FifoReader::CannotTell : FifoReader::None;
}

Look lookAt(int fd, std::string_view name, std::int64_t recordSize, Naming naming,
            bool runLockHere) {
    Look look = lookOnce(fd, name, recordSize, naming, runLockHere);
    // A holder that the lease or a lock showed but no process did may have
    // let go while the process table was read: the file, looked at again,
    // tells; one the system hides is found hidden again. A lease broken
    // while it was held was broken by an open for writing that the lease
    // held up (another qmrank's, as likely as the game's): that open is
    // given a moment to complete, so that the look again finds its
    // descriptor, or its run lock, not a lease broken once more.
    if (naming.name && naming.walk && look.holder && look.holder->process == 0) {
        if (look.leaseBroken) {
            const timespec moment{0, 20'000'000};
            ::nanosleep(&moment, nullptr);
        }
        look = lookOnce(fd, name, recordSize, naming, runLockHere);
    }
    return look;
}

bool heldBy(std::int64_t pid, int fd) {
    struct stat file {};
    return ::fstat(fd, &file) == 0 &&
           processHas(static_cast<long>(pid), std::span(&file, 1), writableOrLocking);
}

bool openForWritingElsewhere(std::span<const struct stat> files, std::int64_t first) {
    return findWriter(files, static_cast<long>(first), true).pid != 0;
}

} // namespace qm::platform
