// The POSIX host: each record operation is exactly one system call.
#include "platform/host.h"
#include "platform/posix/dos_names.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qm::platform {

namespace {

// O_NONBLOCK only matters for a FIFO put in place of a file: the open then
// returns at once instead of waiting forever for the other end.
constexpr int commonFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

constexpr std::uint8_t AccessDenied = 5;

Result failed() {
    return Result{codeFromHostError(errno), 0};
}

Result transferred(ssize_t count) {
    if (count < 0) {
        return failed();
    }
    return Result{0, static_cast<std::size_t>(count)};
}

int fdOf(Handle handle) {
    return static_cast<int>(handle);
}

struct FileId {
    dev_t device;
    ino_t inode;
    friend bool operator==(const FileId&, const FileId&) = default;
};

// The soft file-size limit, if any. A record write that would pass it is
// refused whole, so the limit never leaves half a record in the file.
std::optional<std::uint64_t> fileSizeLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(limit.rlim_cur);
}

class PosixHost final : public Host {
  public:
    Result openExisting(std::string_view name, Access access, Handle& handle) override {
        const int mode = access == Access::ReadWrite ? O_RDWR : O_RDONLY;
        const int fd = openAsDos(name, mode | commonFlags);
        struct stat status {};
        if (fd < 0 || ::fstat(fd, &status) != 0) {
            return failed();
        }
        gameFiles_.push_back(FileId{status.st_dev, status.st_ino});
        handle = fd;
        return Result{};
    }

    // An existing report, in any case, is emptied and rewritten; only when
    // there is none is one created under the name as spelt. Opened without
    // O_TRUNC, so that a report that is really one of the game's files (a
    // symbolic or hard link) is recognised before it is emptied.
    Result create(std::string_view name, Handle& handle) override {
        int fd = openAsDos(name, O_WRONLY | commonFlags);
        if (fd < 0 && errno == ENOENT && !ambiguous_) {
            fd = ::open(std::string(name).c_str(), O_WRONLY | O_CREAT | commonFlags, 0666);
        }
        struct stat status {};
        if (fd < 0 || ::fstat(fd, &status) != 0) {
            return failed();
        }
        if (S_ISREG(status.st_mode)) {
            if (isGameFile(FileId{status.st_dev, status.st_ino})) {
                ::close(fd);
                return Result{AccessDenied, 0};
            }
            if (::ftruncate(fd, 0) != 0) {
                return failed();
            }
        }
        handle = fd;
        return Result{};
    }

    Result lock(Handle handle, LockKind kind) override {
        const int operation = (kind == LockKind::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
        if (::flock(fdOf(handle), operation) != 0) {
            return errno == EWOULDBLOCK ? Result{AccessDenied, 0} : failed();
        }
        return Result{};
    }

    Result readAt(Handle handle, std::int64_t offset, std::span<std::byte> into) override {
        return transferred(::pread(fdOf(handle), into.data(), into.size(), offset));
    }

    Result writeAt(Handle handle, std::int64_t offset, std::span<const std::byte> from) override {
        if (sizeLimit_ && static_cast<std::uint64_t>(offset) + from.size() > *sizeLimit_) {
            return Result{codeFromHostError(EFBIG), 0};
        }
        return transferred(::pwrite(fdOf(handle), from.data(), from.size(), offset));
    }

    Result read(Handle handle, std::span<std::byte> into) override {
        return transferred(::read(fdOf(handle), into.data(), into.size()));
    }

    Result write(Handle handle, std::span<const std::byte> from) override {
        return transferred(::write(fdOf(handle), from.data(), from.size()));
    }

    Result close(Handle handle) override {
        if (::close(fdOf(handle)) != 0) {
            return failed();
        }
        return Result{};
    }

  private:
    std::optional<std::uint64_t> sizeLimit_ = fileSizeLimit();
    std::vector<FileId> gameFiles_;                   // every file opened with openExisting
    std::optional<std::vector<std::string>> entries_; // the current directory, read once
    bool ambiguous_ = false;                          // the last name had several matches

    const std::vector<std::string>& directoryEntries() {
        if (!entries_) {
            entries_.emplace();
            if (DIR* dir = ::opendir(".")) {
                while (const dirent* entry = ::readdir(dir)) {
                    entries_->emplace_back(entry->d_name);
                }
                ::closedir(dir);
            }
        }
        return *entries_;
    }

    // Opens name as spelt or, when that is missing, the one entry of the
    // current directory whose name differs from it only in case, as DOS
    // would. Several such entries are not guessed between: file not found,
    // with a line that names them.
    int openAsDos(std::string_view name, int flags) {
        ambiguous_ = false;
        const int fd = ::open(std::string(name).c_str(), flags);
        if (fd >= 0 || errno != ENOENT) {
            return fd;
        }
        const NameMatch match = matchName(name, directoryEntries());
        if (!match.exact && match.candidates.size() == 1) {
            return ::open(match.candidates.front().c_str(), flags);
        }
        if (!match.exact && match.candidates.size() > 1) {
            ambiguous_ = true;
            std::string names;
            for (const auto& candidate : match.candidates) {
                names += (names.empty() ? "" : ", ") + candidate;
            }
            consoleLine("qmrank: no " + std::string(name) +
                        ", and several files differ from it only in case: " + names +
                        "; keep one of them");
        }
        errno = ENOENT;
        return -1;
    }

    bool isGameFile(const FileId& id) const {
        for (const auto& known : gameFiles_) {
            if (known == id) {
                return true;
            }
        }
        return false;
    }
};

} // namespace

Host& systemHost() {
    static PosixHost posixHost;
    return posixHost;
}

} // namespace qm::platform
