#include "platform/posix/page_file.h"

#include "platform/beside_file.h"
#include "platform/page_names.h"
#include "platform/posix/breaks_held.h"
#include "platform/posix/file_attribute.h"
#include "platform/posix/in_use.h"
#include "platform/posix/path_walk.h"
#include "platform/posix/write_all.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/statvfs.h>
#include <unistd.h>

namespace qm::platform {

namespace {

using code::AccessDenied;

Result failedWith(int error) {
    return Result{codeFromHostError(error), 0};
}

bool sameFile(const struct stat& a, const struct stat& b) {
    return idOf(a) == idOf(b);
}

Result writeToDescriptor(int fd, std::span<const std::byte> bytes) {
    const int error = writeAll(fd, bytes.data(), bytes.size());
    return error == 0 ? Result{code::Success, bytes.size()} : failedWith(error);
}

// A descriptor closed when it goes out of scope.
class Descriptor {
  public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int fd() const { return fd_; }
    bool open() const { return fd_ >= 0; }
    void reset(int fd) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

  private:
    int fd_;
};

// The character device or FIFO found on the descriptor opened for no access,
// opened again through that descriptor for writing, so that it is the file
// decided on, whatever its name leads to by now (by its name only where
// /proc is missing, and then only if it is still that file). Without
// O_NONBLOCK the open of a FIFO with no reader would wait for ever. Such a
// FIFO and a socket, which is never opened, both fail with ENXIO, told
// apart by the file decided on.
Result openThrough(int directory, const std::string& name, int found, const struct stat& decided,
                   int& fd) {
    constexpr int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    const std::string again = "/proc/self/fd/" + std::to_string(found);
    fd = ::open(again.c_str(), flags);
    if (fd < 0 && errno == ENOENT) {
        fd = ::openat(directory, name.c_str(), flags);
    }
    if (fd < 0) {
        const int error = errno;
        Result failed = failedWith(error);
        if (error == ENXIO) {
            failed.refusal = S_ISSOCK(decided.st_mode)   ? Refusal::Socket
                             : S_ISFIFO(decided.st_mode) ? Refusal::NoReader
                                                         : Refusal::Unknown;
        }
        return failed;
    }
    struct stat opened {};
    const int error = ::fstat(fd, &opened) == 0 ? 0 : errno;
    const bool throughOnly =
        S_ISCHR(opened.st_mode) || S_ISFIFO(opened.st_mode) || S_ISSOCK(opened.st_mode);
    if (error == 0 && (!sameFile(opened, decided) || !throughOnly)) {
        ::close(fd);
        return Result{AccessDenied, 0};
    }
    if (error != 0) {
        ::close(fd);
        return failedWith(error);
    }
    return Result{};
}

// The bytes written to the device open on fd, which is closed: once open,
// the writes wait for a slow reader as they should.
Result writeOpened(int fd, std::span<const std::byte> bytes) {
    int error = ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0 ? 0 : errno;
    error = error != 0 ? error : writeAll(fd, bytes.data(), bytes.size());
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    return error == 0 ? Result{code::Success, bytes.size()} : failedWith(error);
}

// The calls of a write beside the page, in the page's directory, known by
// its descriptor, so that the new file's name stays short whatever the path,
// and neither it nor the rename can land in another directory swapped onto
// the path. An existing page's owner, group and mode are kept as far as
// this user may give them.
class PosixBeside final : public BesideCalls {
  public:
    PosixBeside(int directory, const std::string& name, const struct stat* existing)
        : directory_(directory), name_(name), existing_(existing) {}
    ~PosixBeside() override {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    PosixBeside(const PosixBeside&) = delete;
    PosixBeside& operator=(const PosixBeside&) = delete;

    Made make(const std::string& name, Result& failure) override {
        temporary_ = name;
        fd_ = ::openat(directory_, name.c_str(),
                       O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            return Made::Made;
        }
        const int error = errno;
        failure = failedWith(error);
        if (error == ENOENT) {
            // Path not found, as DOS and Windows say: the page's directory
            // was taken away since it was opened, or it is still there and
            // takes no new file, as a directory of /proc.
            struct stat opened {};
            const bool stillThere = ::fstat(directory_, &opened) == 0 && opened.st_nlink > 0;
            failure = failedWith(ENOTDIR);
            failure.refusal = stillThere ? Refusal::NoNewFile : Refusal::Unknown;
        }
        return error == EEXIST ? Made::NameTaken : Made::Failed;
    }
    Result write(std::span<const std::byte> bytes) override {
        return answer(writeAll(fd_, bytes.data(), bytes.size()));
    }
    Result keep() override {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        const mode_t mode = existing_ != nullptr ? existing_->st_mode & 0777 : 0666 & ~mask;
        if (existing_ != nullptr && ::fchown(fd_, existing_->st_uid, existing_->st_gid) != 0) {
            [[maybe_unused]] const int groupOnly =
                ::fchown(fd_, static_cast<uid_t>(-1), existing_->st_gid);
        }
        return answer(::fchmod(fd_, mode) == 0 ? 0 : errno);
    }
    Result sync() override { return answer(::fsync(fd_) == 0 ? 0 : errno); }
    Result close() override {
        const int fd = fd_;
        fd_ = -1;
        return answer(::close(fd) == 0 ? 0 : errno);
    }
    Result renameOver() override {
        return answer(
            ::renameat(directory_, temporary_.c_str(), directory_, name_.c_str()) == 0 ? 0 : errno);
    }
    void remove() override { ::unlinkat(directory_, temporary_.c_str(), 0); }

  private:
    int directory_;
    const std::string& name_;
    const struct stat* existing_;
    std::string temporary_;
    int fd_ = -1;

    // An EPERM where a page is replaced is told as the attribute that
    // caused it, where the page has one.
    Result answer(int error) const {
        Result result = error == 0 ? Result{} : failedWith(error);
        if (error == EPERM && existing_ != nullptr) {
            result.refusal = attributeRefusalAt(directory_, name_.c_str());
        }
        return result;
    }
};

std::string currentDirectory() {
    const std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
    return cwd ? std::string(cwd.get()) : std::string("/");
}

// The descriptor that path or a link on its way names, if any: each name
// is seen both as spelt and with its directory resolved, so that /dev/fd/1,
// a link to /proc/self/fd and /proc/self/fd/1 itself are all found.
std::optional<int> descriptorOnTheWay(const std::string& path) {
    constexpr int MostLinks = 40; // as the system follows
    const long pid = static_cast<long>(::getpid());
    const std::string cwd = currentDirectory();
    std::string hop = path;
    for (int links = 0; links <= MostLinks; ++links) {
        if (const auto fd = descriptorNamed(normalForm(cwd, hop), pid)) {
            return fd;
        }
        const std::string directory = directoryOf(hop);
        const std::unique_ptr<char, decltype(&std::free)> real(
            ::realpath(directory.c_str(), nullptr), &std::free);
        if (real) {
            const std::string resolved =
                normalForm("/", std::string(real.get()) + "/" + std::string(finalName(hop)));
            if (const auto fd = descriptorNamed(resolved, pid)) {
                return fd;
            }
        }
        char text[PATH_MAX];
        const ssize_t length = ::readlink(hop.c_str(), text, sizeof text);
        if (length < 0) {
            return std::nullopt;
        }
        const std::string target(text, static_cast<std::size_t>(length));
        hop = target.starts_with('/') ? target : directory + "/" + target;
    }
    return std::nullopt;
}

// The standard stream, open for writing, that is the file found.
std::optional<int> standardStreamOf(const struct stat& file) {
    for (const int fd : {STDOUT_FILENO, STDERR_FILENO, STDIN_FILENO}) {
        struct stat stream {};
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0 && (flags & O_ACCMODE) != O_RDONLY && ::fstat(fd, &stream) == 0 &&
            sameFile(stream, file)) {
            return fd;
        }
    }
    return std::nullopt;
}

bool isGameDirectory(int directory) {
    struct stat opened {
    }, game{};
    return ::fstat(directory, &opened) == 0 && ::stat(".", &game) == 0 && sameFile(opened, game);
}

// Whether the first missing name on path is a report that a dry run
// foresaw and did not make, as the page's name itself or on its way.
void noteForeseen(const std::string& path, const ForeseenNames& foreseen, PageFacts& facts) {
    const auto missing = foreseen.empty() ? std::nullopt : firstMissing(path);
    const bool named =
        missing && std::any_of(foreseen.begin(), foreseen.end(), [&](const auto& report) {
            return report.directory == missing->directory && report.name == missing->name;
        });
    facts.foreseenReport = named && !missing->more;
    facts.foreseenOnTheWay = named && missing->more;
}

} // namespace

int HeldDevices::take(const std::string& path, const FileId& id) {
    for (auto held = held_.begin(); held != held_.end(); ++held) {
        if (held->path == path) {
            const int fd = held->fd;
            const bool same = held->id == id;
            held_.erase(held);
            if (same) {
                return fd;
            }
            ::close(fd);
            return -1;
        }
    }
    return -1;
}

void HeldDevices::keep(const std::string& path, const FileId& id, int fd) {
    if (const int before = take(path, id); before >= 0) {
        ::close(before);
    }
    held_.push_back(Held{path, id, fd});
}

FileKind kindOf(const struct stat& file) {
    return S_ISREG(file.st_mode)   ? FileKind::Regular
           : S_ISDIR(file.st_mode) ? FileKind::Directory
           : S_ISBLK(file.st_mode) ? FileKind::BlockDevice
                                   : FileKind::Other;
}

namespace {

// What a page's path is, looked at once: its directory, held open, and
// the name in it, opened for no access through any links.
struct PageLook {
    std::string target;
    std::string name;  // the final name ("." for a path of directories alone)
    std::string spelt; // as opened in the directory
    Descriptor directory;
    Descriptor found;
    struct stat own {};  // the name itself, where it exists
    struct stat file {}; // what it reaches, where it reaches anything
    bool exists = false;
    bool reaches = false;
    PageFacts facts;
};

// Looks at path as writePage decides on it: the system's answer where the
// look itself failed, otherwise nothing and the facts in look.
std::optional<Result> lookAtPage(std::string_view path, const PosixKnownFiles& known,
                                 std::span<const FileId> gameFiles, const ForeseenNames& foreseen,
                                 AppendOnlyDirectories& appendOnly, PageLook& look) {
    const auto isKnown = [&](const struct stat& status) {
        return known.isGameFileOrReport(idOf(status)) ||
               std::find(gameFiles.begin(), gameFiles.end(), idOf(status)) != gameFiles.end();
    };
    look.target = path;
    const std::string& target = look.target;
    look.name = finalName(target).empty() ? "." : std::string(finalName(target));
    const bool mustBeDirectory = target.ends_with('/') && look.name != ".";
    look.spelt = mustBeDirectory ? look.name + "/" : look.name;
    look.directory.reset(::open(directoryOf(target).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    // A missing directory is "path not found", as DOS and Windows say,
    // unless the rule says otherwise of a report a dry run foresaw there.
    if (!look.directory.open()) {
        const int error = errno;
        if (error != ENOENT) {
            return failedWith(error);
        }
        PageFacts missing;
        noteForeseen(target, foreseen, missing);
        const PageDecision decision = decidePage(missing);
        return decision.way == PageWay::Refuse ? Result{decision.code, 0, decision.refusal}
                                               : failedWith(ENOTDIR);
    }
    const int directory = look.directory.fd();
    look.exists = ::fstatat(directory, look.spelt.c_str(), &look.own, AT_SYMLINK_NOFOLLOW) == 0;
    if (!look.exists && errno != ENOENT) {
        return failedWith(errno);
    }
    look.found.reset(::openat(directory, look.spelt.c_str(), O_PATH | O_CLOEXEC));
    look.reaches = look.found.open() && ::fstat(look.found.fd(), &look.file) == 0;
    PageFacts& facts = look.facts;
    facts.namedDescriptor = descriptorOnTheWay(target);
    if (!look.reaches && !facts.namedDescriptor) {
        // A link of the page's own name is replaced, never followed, even
        // where it leads to a report the real run will have made by then.
        if (!look.exists) {
            noteForeseen(target, foreseen, facts);
        }
        if (mustBeDirectory && !facts.foreseenReport && !facts.foreseenOnTheWay) {
            return failedWith(ENOTDIR);
        }
    }
    facts.gameNameInGameDirectory = isGameFileName(look.name) && isGameDirectory(directory);
    facts.nameKnown = look.exists && isKnown(look.own);
    facts.reached = look.reaches ? kindOf(look.file) : FileKind::None;
    facts.reachedKnown = look.reaches && isKnown(look.file);
    facts.standardStream = look.reaches ? standardStreamOf(look.file) : std::nullopt;
    if (facts.namedDescriptor && *facts.namedDescriptor != NoDescriptor) {
        struct stat described {};
        const bool open = ::fstat(*facts.namedDescriptor, &described) == 0;
        facts.reached = open ? kindOf(described) : FileKind::None;
        facts.reachedKnown = open && isKnown(described);
    }
    facts.directoryAppendOnly = appendOnly.of(directory);
    return std::nullopt;
}

} // namespace

// The page's directory is opened once and everything after is done in it:
// the name is looked at, opened for no access (following its links) and
// decided on by what that descriptor is, never by a second look at the name.
Result writePage(std::string_view path, std::span<const std::byte> bytes,
                 const PosixKnownFiles& known, const ForeseenNames& foreseen,
                 AppendOnlyDirectories& appendOnly, HeldDevices& held) {
    PageLook look;
    if (const auto ended = lookAtPage(path, known, {}, foreseen, appendOnly, look)) {
        return *ended;
    }
    const PageDecision decision = decidePage(look.facts);
    switch (decision.way) {
    case PageWay::Refuse:
        return Result{decision.code, 0, decision.refusal};
    case PageWay::ThroughDescriptor:
        return writeToDescriptor(decision.descriptor, bytes);
    case PageWay::ThroughDevice: {
        // The device the run opened as it looked at the page, before the
        // game changed, if it is still the one decided on now.
        if (const int fd = held.take(look.target, idOf(look.file)); fd >= 0) {
            return writeOpened(fd, bytes);
        }
        int fd = -1;
        const Result opened =
            openThrough(look.directory.fd(), look.spelt, look.found.fd(), look.file, fd);
        return opened.code != 0 ? opened : writeOpened(fd, bytes);
    }
    case PageWay::Replace:
        break;
    }
    // The breaks are held from the new file's making to its rename or
    // removal, so that a break never leaves it behind.
    const BreaksHeld whole;
    PosixBeside calls(look.directory.fd(), look.name,
                      look.exists && S_ISREG(look.own.st_mode) ? &look.own : nullptr);
    return writeBeside(calls, bytes);
}

Result checkPage(std::string_view path, const PosixKnownFiles& known,
                 std::span<const FileId> gameFiles, const ForeseenNames& foreseen,
                 AppendOnlyDirectories& appendOnly, HeldDevices& held) {
    PageLook look;
    if (const auto ended = lookAtPage(path, known, gameFiles, foreseen, appendOnly, look)) {
        return *ended;
    }
    const PageDecision decision = decidePage(look.facts);
    switch (decision.way) {
    case PageWay::Refuse:
        return Result{decision.code, 0, decision.refusal};
    case PageWay::ThroughDescriptor:
        return Result{};
    case PageWay::ThroughDevice: {
        // Opened for writing now and held until the page is written, so
        // that a FIFO that no program reads, or a device that is not
        // there, is met before the game changes, and a reader found now is
        // never let go before its page.
        int fd = -1;
        const Result opened =
            openThrough(look.directory.fd(), look.spelt, look.found.fd(), look.file, fd);
        if (opened.code == 0) {
            held.keep(look.target, idOf(look.file), fd);
        }
        return opened;
    }
    case PageWay::Replace:
        break;
    }
    // The new file beside the page is made in its directory: one this user
    // may not write, or on a read-only file system, takes none, and a file
    // system without a free block takes no byte of it.
    if (::faccessat(look.directory.fd(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
        return failedWith(errno);
    }
    struct statvfs room {};
    if (::fstatvfs(look.directory.fd(), &room) == 0 && room.f_blocks > 0 && room.f_bfree == 0) {
        return failedWith(ENOSPC);
    }
    return Result{};
}

} // namespace qm::platform
