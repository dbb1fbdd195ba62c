// The POSIX host: each record operation is exactly one system call.
#include "platform/dos_names.h"
#include "platform/host.h"
#include "platform/posix/file_attribute.h"
#include "platform/posix/file_id.h"
#include "platform/posix/history_file.h"
#include "platform/posix/in_use.h"
#include "platform/posix/lease_open.h"
#include "platform/posix/page_file.h"
#include "platform/process.h"
#include "platform/run_lock.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace qm::platform {

namespace {

// O_NONBLOCK only matters for a FIFO put in place of a file: the open then
// returns at once instead of waiting forever for the other end.
constexpr int commonFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

using code::AccessDenied;

// A failure for error, with what its errno tells beyond the code, or why,
// where the host found out more.
Result refused(int error, Refusal why = Refusal::Unknown) {
    const Refusal refusal = why != Refusal::Unknown ? why
                            : error == EISDIR       ? Refusal::IsDirectory
                                                    : Refusal::Unknown;
    return Result{codeFromHostError(error), 0, refusal};
}

Result failed() {
    return refused(errno);
}

// A name as the host looked for it on the disk: the name it opened (as
// spelt, or its one match in other case), or the several matches in other
// case that it did not guess between.
struct Looked {
    std::string used;
    std::string several;
};

// What an open of name that looked as looked tells beside its code.
Result named(Result result, std::string_view name, const Looked& looked) {
    if (!looked.several.empty()) {
        result.refusal = Refusal::SeveralCases;
    }
    return told(std::move(result), looked.several,
                looked.used != name ? looked.used : std::string());
}

// A failed open of name for writing: an EPERM is told as the attribute
// that caused it, where the file has one.
Result failedWriting(std::string_view name, const Looked& looked) {
    const int error = errno;
    return named(refused(error, error == EPERM ? attributeRefusalAt(AT_FDCWD, looked.used.c_str())
                                               : Refusal::Unknown),
                 name, looked);
}

Result transferred(ssize_t count) {
    if (count < 0) {
        return failed();
    }
    return Result{code::Success, static_cast<std::size_t>(count)};
}

int fdOf(Handle handle) {
    return static_cast<int>(handle);
}

// The soft file-size limit, if any. A record write that would pass it is
// refused whole, so the limit never leaves half a record in the file.
std::optional<std::uint64_t> softFileSizeLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(limit.rlim_cur);
}

// Whether another holds a lock of any kind on the byte at offset, which an
// exclusive lock there would meet; asked without taking one.
bool lockedElsewhere(int fd, std::int64_t offset) {
    struct flock place {};
    place.l_type = F_WRLCK;
    place.l_whence = SEEK_SET;
    place.l_start = offset;
    place.l_len = 1;
    return ::fcntl(fd, F_OFD_GETLK, &place) == 0 && place.l_type != F_UNLCK;
}

// The lock of a game refused by another's lock on the run lock's byte: a
// write lock there is another run's, and a read lock a view's where the
// view's mark goes with it, else a program's other than qmrank.
Result lockRefused(int fd) {
    struct flock place {};
    place.l_type = F_WRLCK;
    place.l_whence = SEEK_SET;
    place.l_start = RunLockOffset;
    place.l_len = 1;
    const bool foreign = ::fcntl(fd, F_OFD_GETLK, &place) == 0 && place.l_type == F_RDLCK &&
                         !lockedElsewhere(fd, ViewMarkOffset);
    return Result{AccessDenied, 0, foreign ? Refusal::ForeignReadLock : Refusal::Unknown};
}

class PosixHost final : public ViewableHost {
  public:
    Result openExisting(std::string_view name, Access access, Handle& handle) override {
        const int mode = access == Access::ReadWrite ? O_RDWR : O_RDONLY;
        Looked looked;
        const int fd = openAsDos(name, mode | commonFlags, looked);
        if (fd < 0 && access == Access::ReadWrite) {
            return failedWriting(name, looked);
        }
        struct stat status {};
        if (fd < 0 || ::fstat(fd, &status) != 0) {
            return named(failed(), name, looked);
        }
        known_.addGameFile(idOf(status));
        handle = fd;
        return named(Result{}, name, looked);
    }

    // An existing report, in any case, is emptied and rewritten; only when
    // there is none is one created under the name as spelt. Opened without
    // O_TRUNC, so that a report that is really one of the game's files or
    // the other report (a symbolic or hard link) is recognised before it is
    // emptied.
    Result create(std::string_view name, Handle& handle) override {
        Looked looked;
        int fd = openAsDos(name, O_WRONLY | commonFlags, looked);
        if (fd < 0 && errno == ENOENT && looked.several.empty()) {
            // Made where the name found leads: a link in other case is the
            // report's name as much as the name as spelt, and no twin of it
            // is made beside it.
            ReportFacts facts;
            facts.madeInGameDirectory = madeInGameDirectory(firstMissing(looked.used));
            if (const auto refused = decideReport(facts)) {
                return named(Result{*refused, 0}, name, looked);
            }
            fd = openWaitingOutLease(looked.used.c_str(), O_WRONLY | O_CREAT | commonFlags, 0666);
        }
        if (fd < 0) {
            return failedWriting(name, looked);
        }
        struct stat status {};
        if (::fstat(fd, &status) != 0) {
            return named(failed(), name, looked);
        }
        if (const auto refused = decideReport(reportFacts(status, name))) {
            ::close(fd);
            return named(Result{*refused, 0}, name, looked);
        }
        if (S_ISREG(status.st_mode)) {
            if (::ftruncate(fd, 0) != 0) {
                return named(failed(), name, looked);
            }
            known_.addReport(idOf(status), name);
        }
        handle = fd;
        return named(Result{}, name, looked);
    }

    Result openToView(std::string_view name, Access asked, Handle& handle) override {
        Looked looked;
        const int fd = openAsDos(name, O_RDONLY | commonFlags, looked);
        struct stat status {};
        if (fd < 0 || ::fstat(fd, &status) != 0) {
            return named(failed(), name, looked);
        }
        // access(2) sees the immutable attribute (EPERM) but not the
        // append-only one, which the flags tell.
        if (asked == Access::ReadWrite) {
            const Refusal attribute =
                S_ISREG(status.st_mode) ? attributeRefusal(fd) : Refusal::Unknown;
            int error = 0;
            if (S_ISDIR(status.st_mode)) {
                error = EISDIR;
            } else if (::faccessat(AT_FDCWD, looked.used.c_str(), W_OK, AT_EACCESS) != 0) {
                error = errno;
            } else if (attribute != Refusal::Unknown) {
                error = EPERM;
            }
            if (error != 0) {
                ::close(fd);
                return named(refused(error, error == EPERM ? attribute : Refusal::Unknown), name,
                             looked);
            }
        }
        known_.addGameFile(idOf(status));
        handle = fd;
        return named(Result{}, name, looked);
    }

    // The checks of create made with stat and access alone. The handle is a
    // spare descriptor, so that a run short of descriptors is foreseen too.
    Result foreseeCreate(std::string_view name, Handle& handle, ReportLook& look) override {
        Looked looked{std::string(name), {}};
        return named(foreseeCreateAs(name, handle, look, looked), name, looked);
    }

    // An open-file-description lock: it belongs to this open of the file
    // alone, and meets both the Windows build's lock under Wine and any
    // classic POSIX lock on the byte. A view's share covers its mark too,
    // and is refused where a run's lock would be refused now by anything but
    // other views' shares.
    Result lock(Handle handle, LockKind kind) override {
        const bool view = kind == LockKind::Shared;
        if (view && lockedElsewhere(fdOf(handle), RunLockOffset) &&
            !lockedElsewhere(fdOf(handle), ViewMarkOffset)) {
            return lockRefused(fdOf(handle));
        }
        struct flock place {};
        place.l_type = view ? F_RDLCK : F_WRLCK;
        place.l_whence = SEEK_SET;
        place.l_start = view ? ViewMarkOffset : RunLockOffset;
        place.l_len = view ? 2 : 1;
        if (::fcntl(fdOf(handle), F_OFD_SETLK, &place) != 0) {
            return errno == EAGAIN || errno == EACCES ? lockRefused(fdOf(handle)) : failed();
        }
        return Result{};
    }

    Result readAt(Handle handle, std::int64_t offset, std::span<std::byte> into) override {
        return transferred(::pread(fdOf(handle), into.data(), into.size(), offset));
    }

    Result writeAt(Handle handle, std::int64_t offset, std::span<const std::byte> from) override {
        if (sizeLimit_ && static_cast<std::uint64_t>(offset) + from.size() > *sizeLimit_) {
            return refused(EFBIG);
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

    std::optional<std::int64_t> fileSize(Handle handle) override {
        struct stat status {};
        if (::fstat(fdOf(handle), &status) != 0) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(status.st_size);
    }

    Result replaceWhole(std::string_view path, std::span<const std::byte> bytes) override {
        return writePage(path, bytes, known_, foreseen_, appendOnly_, heldDevices_);
    }

    Result checkReplace(std::string_view path) override {
        return checkPage(path, known_, gameFilesFound(), reportsToBeMade(), appendOnly_,
                         heldDevices_);
    }

    // Duplicates of standard input, the lowest numbers free, as an open
    // would take them.
    Result roomForFiles(std::size_t count) override {
        std::vector<int> taken;
        int error = 0;
        while (taken.size() < count && error == 0) {
            const int fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
            error = fd < 0 ? errno : 0;
            if (fd >= 0) {
                taken.push_back(fd);
            }
        }
        for (const int fd : taken) {
            ::close(fd);
        }
        return error == 0 ? Result{} : refused(error);
    }

    Result openHistory(std::string_view path, std::span<std::byte> into, Handle& history) override {
        int fd = -1;
        bool made = false;
        const Result result =
            openHistoryFile(path, into, known_, gameFilesFound(), sizeLimit_, fd, made);
        struct stat status {};
        if (result.code == 0) {
            history = fd;
            if (made && ::fstat(fd, &status) == 0) {
                madeHistory_ = MadeHistory{fd, std::string(path), idOf(status), true};
            }
        }
        return result;
    }

    Result foreseeHistory(std::string_view path, std::span<std::byte> into,
                          HistoryLook& look) override {
        return foreseeHistoryFile(path, into, known_, gameFilesFound(), sizeLimit_, look);
    }

    Result appendWhole(Handle history, std::span<const std::byte> bytes) override {
        const Result result = appendToHistory(fdOf(history), bytes, known_, sizeLimit_);
        if (madeHistory_ && madeHistory_->handle == history) {
            madeHistory_->open = false;
            if (result.code == 0) {
                madeHistory_.reset();
            }
        }
        return result;
    }

    void keepForBreak(Handle handle, std::int64_t offset,
                      std::span<const std::byte> bytes) override {
        platform::keepForBreak(handle, offset, bytes);
    }
    void forgetForBreak() override { platform::forgetForBreak(); }

    void withdrawHistory(Handle history) override {
        if (!madeHistory_ || madeHistory_->handle != history) {
            return;
        }
        if (madeHistory_->open) {
            ::close(fdOf(history));
        }
        removeMadeHistory(madeHistory_->path, madeHistory_->id);
        madeHistory_.reset();
    }
    std::optional<std::uint64_t> fileSizeLimit() const override { return sizeLimit_; }

    std::optional<GameHolder> gameInUse(std::span<const std::string_view> files,
                                        std::int64_t recordSize,
                                        const GameHolder* before) override {
        return lookAtGame(files, recordSize, {true, before != nullptr ? before->process : 0});
    }

    bool gameStillInUse(std::span<const std::string_view> files, std::int64_t recordSize,
                        const GameHolder& before) override {
        return lookAtGame(files, recordSize, {false, before.process}).has_value();
    }

  private:
    std::optional<std::uint64_t> sizeLimit_ = softFileSizeLimit();
    PosixKnownFiles known_;
    ForeseenNames foreseen_; // the reports a dry run foresaw making
    AppendOnlyDirectories appendOnly_;
    HeldDevices heldDevices_; // the pages' devices, opened as they were looked at
    std::optional<std::vector<std::string>> entries_; // the current directory, read once
    // The history this run made, until its line is in.
    struct MadeHistory {
        Handle handle;
        std::string path;
        FileId id;
        bool open; // the handle, until appendWhole closed it
    };
    std::optional<MadeHistory> madeHistory_;

    ReportFacts reportFacts(const struct stat& status, std::string_view name) const {
        const bool regular = S_ISREG(status.st_mode);
        return ReportFacts{kindOf(status), regular && known_.isGameFile(idOf(status)),
                           regular && known_.isOtherReport(idOf(status), name), std::nullopt};
    }

    // foreseeCreate, looking for name as looked tells.
    Result foreseeCreateAs(std::string_view name, Handle& handle, ReportLook& look,
                           Looked& looked) {
        std::string& target = looked.used;
        struct stat status {};
        // The stat's own error, kept apart from errno: the directory listing
        // between may fail (a directory that can be entered but not listed),
        // and create goes on then under the name as spelt.
        const auto statOf = [&status](const std::string& path) {
            return ::stat(path.c_str(), &status) == 0 ? 0 : errno;
        };
        int error = statOf(target);
        if (error == ENOENT) {
            const FoundName found = findName(name, directoryEntries());
            if (found.entry && *found.entry != name) {
                target = *found.entry;
                error = statOf(target);
            } else if (!found.several.empty()) {
                looked.several = severalNames(found.several);
                return refused(ENOENT);
            }
        }
        const bool exists = error == 0;
        if (!exists && error != ENOENT) {
            return refused(error);
        }
        if (exists && S_ISDIR(status.st_mode)) {
            return refused(EISDIR);
        }
        // A socket is never opened: open(2) answers ENXIO.
        if (exists && S_ISSOCK(status.st_mode)) {
            return Result{codeFromHostError(ENXIO), 0};
        }
        if (exists && S_ISFIFO(status.st_mode)) {
            look.reader = readerOf(status);
        }
        // A report still to be made is where the real run would make it,
        // through any link of its name; a link that leads through a missing
        // directory makes nothing, and one that leads to the other report
        // made by then is that report.
        ReportFacts facts = exists ? reportFacts(status, name) : ReportFacts{};
        const auto made = exists ? std::optional<MissingName>() : firstMissing(target);
        if (made && made->more) {
            return Result{codeFromHostError(ENOENT), 0};
        }
        if (made) {
            facts.madeInGameDirectory = madeInGameDirectory(made);
            facts.otherReport =
                std::find(foreseen_.begin(), foreseen_.end(), *made) != foreseen_.end();
        }
        // Refused over the facts, as create refuses.
        if (const auto refused = decideReport(facts)) {
            return Result{*refused, 0};
        }
        if (exists && S_ISREG(status.st_mode)) {
            if (const Refusal attribute = attributeRefusalAt(AT_FDCWD, target.c_str());
                attribute != Refusal::Unknown) {
                return refused(EPERM, attribute);
            }
            known_.addReport(idOf(status), name);
        }
        if (made) {
            foreseen_.push_back(*made);
        }
        const char* mustBeWritable = exists ? target.c_str() : ".";
        if (::faccessat(AT_FDCWD, mustBeWritable, W_OK, AT_EACCESS) != 0) {
            return failed();
        }
        const int spare = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
        if (spare < 0) {
            return failed();
        }
        handle = spare;
        return Result{};
    }

    // The name a file missing as made would be made under, where that is
    // in the game's directory.
    static std::optional<std::string> madeInGameDirectory(const std::optional<MissingName>& made) {
        struct stat game {};
        if (!made || made->more || ::stat(".", &game) != 0 || made->directory != idOf(game)) {
            return std::nullopt;
        }
        return made->name;
    }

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

    // The six files of the game's directory as the run finds them (as spelt,
    // or as the one match in other case), through any links, by identity:
    // those the run has not opened yet are known by nothing else.
    std::vector<FileId> gameFilesFound() {
        std::vector<FileId> found;
        for (const auto name : GameFileNames) {
            struct stat status {};
            if (::stat(std::string(name).c_str(), &status) == 0) {
                found.push_back(idOf(status));
                continue;
            }
            const FoundName other =
                errno == ENOENT ? findName(name, directoryEntries()) : FoundName{};
            if (other.entry && *other.entry != name && ::stat(other.entry->c_str(), &status) == 0) {
                found.push_back(idOf(status));
            }
        }
        return found;
    }

    // Where the reports not there yet will be made, through any links of
    // their names, as create makes them, beside those a view foresaw: a page
    // looked at before the reports are made is refused there as it will be
    // once they are.
    ForeseenNames reportsToBeMade() {
        ForeseenNames made = foreseen_;
        for (const std::string_view report : {AnsiReportName, TextReportName}) {
            std::string used(report);
            struct stat status {};
            if (::stat(used.c_str(), &status) == 0 || errno != ENOENT) {
                continue;
            }
            const FoundName other = findName(report, directoryEntries());
            if (other.entry && *other.entry != report) {
                used = *other.entry;
                if (::stat(used.c_str(), &status) == 0 || errno != ENOENT) {
                    continue;
                }
            }
            if (const auto missing = firstMissing(used); missing && !missing->more) {
                made.push_back(*missing);
            }
        }
        return made;
    }

    // The first of the game's files in use, looked at as far as naming
    // asks; nothing while another run holds the run lock. The holder named
    // before is asked first, over every file, so that only another holder
    // sends the look through the process table; a holder that is not this
    // qmrank is named only once this qmrank holds none of the files itself
    // (no wait would set those free). A look that only asks whether the
    // game is still in use reads the process table once at most, for all
    // the files no lease could tell of.
    std::optional<GameHolder> lookAtGame(std::span<const std::string_view> files,
                                         std::int64_t recordSize, Naming naming) {
        // Each file open only while it is looked at, as a run near its limit
        // of descriptors still has the look's few.
        const auto lookAtEach = [&](Naming how, std::vector<struct stat>* undecided) {
            std::optional<Look> found;
            for (const auto name : files) {
                std::string used;
                const int fd = openQuietly(name, used);
                if (fd < 0) {
                    continue;
                }
                const bool runLockHere = name == files.front();
                if (!found) {
                    Look look = lookAt(fd, used, recordSize, how, runLockHere);
                    struct stat file {};
                    if (look.undecided && undecided != nullptr && ::fstat(fd, &file) == 0) {
                        undecided->push_back(file);
                    }
                    if (look.anotherRun || look.holder) {
                        found = std::move(look);
                    }
                }
                // Another's hold named, this qmrank's own is asked for over
                // every file.
                const auto another = [&] {
                    return how.name && how.walk && found && found->holder && !found->holder->self;
                };
                if (another() && heldBy(::getpid(), fd)) {
                    if (auto own = lookAt(fd, used, recordSize, how, runLockHere).holder;
                        own && own->self) {
                        found->holder = own;
                    }
                }
                ::close(fd);
                if (found && !another()) {
                    break;
                }
            }
            return found;
        };
        std::optional<Look> found;
        if (naming.name && naming.first > 0) {
            found = lookAtEach({true, naming.first, false}, nullptr);
        }
        std::vector<struct stat> undecided;
        if (!found) {
            found = lookAtEach(naming, &undecided);
        }
        if (found) {
            return found->anotherRun ? std::nullopt : found->holder;
        }
        if (!naming.name && !undecided.empty() &&
            openForWritingElsewhere(undecided, naming.first)) {
            return GameHolder{};
        }
        return std::nullopt;
    }

    // Opens a game file for reading only as the run's open will find it, but
    // quietly: that open tells of a name it cannot find. used gets the name
    // opened, as it is on the disk.
    int openQuietly(std::string_view name, std::string& used) {
        used = name;
        int fd = openWaitingOutLease(used.c_str(), O_RDONLY | commonFlags);
        if (fd < 0 && errno == ENOENT) {
            const FoundName found = findName(name, directoryEntries());
            if (found.entry && *found.entry != name) {
                used = *found.entry;
                fd = openWaitingOutLease(used.c_str(), O_RDONLY | commonFlags);
            }
        }
        return fd;
    }

    // Opens name as spelt or, when that is missing, its one match in other
    // case; looked gets the name that was opened, or the several matches.
    int openAsDos(std::string_view name, int flags, Looked& looked) {
        looked = Looked{std::string(name), {}};
        int fd = openWaitingOutLease(looked.used.c_str(), flags);
        if (fd < 0 && errno == ENOENT) {
            const FoundName found = findName(name, directoryEntries());
            if (found.entry && *found.entry != name) {
                looked.used = *found.entry;
                fd = openWaitingOutLease(looked.used.c_str(), flags);
            } else {
                looked.several = severalNames(found.several);
                errno = ENOENT;
            }
        }
        return fd;
    }
};

} // namespace

ViewableHost& systemHost() {
    static PosixHost posixHost;
    return posixHost;
}

} // namespace qm::platform
