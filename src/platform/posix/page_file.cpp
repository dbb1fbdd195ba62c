#include "platform/posix/page_file.h"

#include "platform/page_names.h"
#include "platform/posix/breaks_held.h"
#include "platform/posix/write_all.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <string>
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

Result writeToDescriptor(int fd, std::span<const std::byte> bytes) {
    const int error = writeAll(fd, bytes.data(), bytes.size());
    return error == 0 ? Result{0, bytes.size()} : failedWith(error);
}

// The new file gets a name of fixed length, so that any name the directory
// takes can be a page. The breaks are held from its making to its rename or
// removal, so that a break never leaves it behind. An existing page keeps
// its owner, group and mode as far as this user may give them.
Result replaceByRename(const std::string& target, const struct stat* existing,
                       std::span<const std::byte> bytes) {
    const BreaksHeld whole;
    std::string temporary =
        target.substr(0, nameStart(target, PathStyle::Posix)) + ".qmrank-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return failedWith(errno);
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const mode_t mode = existing != nullptr ? existing->st_mode & 0777 : 0666 & ~mask;
    if (existing != nullptr && ::fchown(fd, existing->st_uid, existing->st_gid) != 0) {
        [[maybe_unused]] const int groupOnly =
            ::fchown(fd, static_cast<uid_t>(-1), existing->st_gid);
    }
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

FileKind kindOf(const struct stat& file) {
    return S_ISREG(file.st_mode)   ? FileKind::Regular
           : S_ISDIR(file.st_mode) ? FileKind::Directory
                                   : FileKind::Other;
}

bool inGameDirectory(const std::string& path) {
    struct stat directory {
    }, game{};
    return ::stat(directoryOf(path).c_str(), &directory) == 0 && ::stat(".", &game) == 0 &&
           sameFile(directory, game);
}

} // namespace

Result writePage(std::string_view path, std::span<const std::byte> bytes,
                 const PosixKnownFiles& known) {
    const std::string target(path);
    struct stat name {
    }, file{};
    const bool exists = ::lstat(target.c_str(), &name) == 0;
    if (!exists && errno != ENOENT) {
        return failedWith(errno);
    }
    const bool reaches = exists && ::stat(target.c_str(), &file) == 0; // through any links
    PageFacts facts;
    facts.gameNameInGameDirectory = isGameFileName(finalName(target)) && inGameDirectory(target);
    facts.nameKnown = exists && known.isGameFileOrReport(idOf(name));
    facts.reached = reaches ? kindOf(file) : FileKind::None;
    facts.reachedKnown = reaches && known.isGameFileOrReport(idOf(file));
    facts.namedDescriptor = descriptorOnTheWay(target);
    facts.standardStream = reaches ? standardStreamOf(file) : std::nullopt;
    const PageDecision decision = decidePage(facts);
    switch (decision.way) {
    case PageWay::Refuse:
        return Result{decision.code, 0};
    case PageWay::ThroughDescriptor:
        return writeToDescriptor(decision.descriptor, bytes);
    case PageWay::ThroughDevice:
        return writeThrough(target, bytes);
    case PageWay::Replace:
        break;
    }
    return replaceByRename(target, exists && S_ISREG(name.st_mode) ? &name : nullptr, bytes);
}

} // namespace qm::platform
