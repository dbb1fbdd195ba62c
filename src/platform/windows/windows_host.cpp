// The Windows host: Win32 file calls in binary mode throughout, each record
// operation one positioned ReadFile or WriteFile. Names are UTF-8 above this
// layer and go to the wide (W) calls as UTF-16.
#include "platform/beside_file.h"
#include "platform/dos_names.h"
#include "platform/host.h"
#include "platform/known_files.h"
#include "platform/page_names.h"
#include "platform/process.h"
#include "platform/run_lock.h"
#include "platform/windows/break_guard.h"
#include "platform/windows/full_path.h"
#include "platform/windows/in_use.h"
#include "platform/windows/overlapped.h"
#include "platform/windows/wide_text.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>
#include <windows.h>

namespace qm::platform {

namespace {

// A sharing or lock violation is access denied, like any other, but the
// words can then say that another program has the file.
Result failedWith(DWORD error) {
    Result result{codeFromHostError(static_cast<int>(error)), 0};
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
        result.refusal = Refusal::InUse;
    }
    return result;
}

Result failed() {
    return failedWith(::GetLastError());
}

HANDLE handleOf(Handle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

DWORD sizeOf(std::size_t size) {
    return static_cast<DWORD>(size);
}

// Reading at or past the end of a file is no error: it reads 0 bytes.
Result readResult(BOOL ok, DWORD count) {
    if (!ok && ::GetLastError() != ERROR_HANDLE_EOF) {
        return failed();
    }
    return Result{code::Success, ok ? count : 0};
}

Result writeResult(BOOL ok, DWORD count) {
    if (!ok) {
        return failed();
    }
    return Result{code::Success, count};
}

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

using code::AccessDenied;
constexpr Handle NoFile = 0; // what foreseeCreate hands out

// The attributes a replaced page keeps: a hidden or system page stays so.
constexpr DWORD KeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                 FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

std::wstring pathOf(std::string_view name) {
    return wideFromUtf8(name);
}

HANDLE openExistingFile(const std::wstring& path, DWORD access, DWORD flags = 0) {
    return ::CreateFileW(path.c_str(), access, ShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL | flags, nullptr);
}

// Where the last part of a path, its file's own name, begins.
std::size_t wideNameStart(const std::wstring& path) {
    const auto end = path.find_last_of(L"\\/:");
    return end == std::wstring::npos ? 0 : end + 1;
}

// The longest name a directory entry holds, in UTF-16 units.
constexpr std::size_t MostNameLength = 255;

// The calls of a write beside a page: the new file is made under a name of
// this write's own in the page's directory, with the hidden and system
// attributes of the page it replaces, and moved over the page in one step.
class WindowsBeside final : public BesideCalls {
  public:
    WindowsBeside(const std::wstring& target, DWORD kept) : target_(target), kept_(kept) {}
    ~WindowsBeside() override {
        if (file_ != INVALID_HANDLE_VALUE) {
            ::CloseHandle(file_);
        }
    }
    WindowsBeside(const WindowsBeside&) = delete;
    WindowsBeside& operator=(const WindowsBeside&) = delete;

    Made make(const std::string& name, Result& failure) override {
        temporary_ = target_.substr(0, wideNameStart(target_)) + wideFromUtf8(name);
        file_ = ::CreateFileW(temporary_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              kept_ != 0 ? kept_ : FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file_ != INVALID_HANDLE_VALUE) {
            return Made::Made;
        }
        const DWORD error = ::GetLastError();
        failure = failedWith(error);
        return error == ERROR_FILE_EXISTS ? Made::NameTaken : Made::Failed;
    }
    // A short write sets no error: the disk is full.
    Result write(std::span<const std::byte> bytes) override {
        DWORD count = 0;
        if (::WriteFile(file_, bytes.data(), sizeOf(bytes.size()), &count, nullptr) &&
            count == bytes.size()) {
            return Result{};
        }
        const DWORD error = ::GetLastError();
        return failedWith(error != 0 ? error : ERROR_DISK_FULL);
    }
    // The attributes were given as the file was made.
    Result keep() override { return Result{}; }
    Result sync() override { return answer(::FlushFileBuffers(file_)); }
    Result close() override {
        const HANDLE file = file_;
        file_ = INVALID_HANDLE_VALUE;
        return answer(::CloseHandle(file));
    }
    Result renameOver() override {
        return answer(::MoveFileExW(temporary_.c_str(), target_.c_str(),
                                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH));
    }
    void remove() override { ::DeleteFileW(temporary_.c_str()); }

  private:
    std::wstring target_;
    DWORD kept_;
    std::wstring temporary_;
    HANDLE file_ = INVALID_HANDLE_VALUE;

    static Result answer(BOOL ok) {
        if (ok) {
            return Result{};
        }
        const DWORD error = ::GetLastError();
        return failedWith(error != 0 ? error : ERROR_DISK_FULL);
    }
};

struct FileId {
    DWORD volume;
    DWORD indexHigh;
    DWORD indexLow;
    friend bool operator==(const FileId&, const FileId&) = default;
};

std::optional<FileId> idOf(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info = {};
    if (!::GetFileInformationByHandle(file, &info)) {
        return std::nullopt;
    }
    return FileId{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

// The full path of name, in lower case as the file system compares names,
// for a report foreseen that does not exist yet; nothing when it has none.
std::optional<std::string> normalPath(const std::wstring& name) {
    auto full = fullPathOf(name);
    if (!full) {
        return std::nullopt;
    }
    for (auto& c : *full) {
        c = c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c == L'/' ? L'\\' : c;
    }
    return utf8FromWide(*full);
}

// The identity of a directory, whatever spelling (a link, a short name,
// another case) names it.
std::optional<FileId> directoryId(const std::wstring& directory) {
    const HANDLE handle = ::CreateFileW(directory.c_str(), 0, ShareAll, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    const auto id = idOf(handle);
    ::CloseHandle(handle);
    return id;
}

// A page named as a game file or report in the game's directory, by any
// spelling of that directory, would land on that file, whether it exists
// yet or is only foreseen.
bool namesGameFile(const std::wstring& target) {
    const std::size_t start = wideNameStart(target);
    if (!gameFileNamed(utf8FromWide(target.substr(start)))) {
        return false;
    }
    const std::wstring directory = start == 0 ? L"." : target.substr(0, start);
    const auto page = directoryId(directory);
    const auto game = directoryId(L".");
    return page && game && *page == *game;
}

// Whether file is one of the six files of the game's directory by another
// name (a hard link): the run has not opened them all when the history is
// opened, and its line would go into the file itself.
bool isGameFileByIdentity(HANDLE file) {
    const auto id = idOf(file);
    if (!id) {
        return false;
    }
    for (const auto name : GameFileNames) {
        const HANDLE game = openExistingFile(pathOf(name), 0);
        if (game == INVALID_HANDLE_VALUE) {
            continue;
        }
        const auto gameId = idOf(game);
        ::CloseHandle(game);
        if (gameId == id) {
            return true;
        }
    }
    return false;
}

// A history that this run made, of identity id, that no line went into:
// removed if path still names that very file, and it is still empty. The
// removal goes through a handle of that file, so it can be no other.
void removeMadeHistory(const std::wstring& path, const FileId& id) {
    const HANDLE file =
        ::CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING,
                      FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return;
    }
    LARGE_INTEGER size = {};
    FILE_DISPOSITION_INFO removed{TRUE};
    if (idOf(file) == id && ::GetFileSizeEx(file, &size) && size.QuadPart == 0) {
        ::SetFileInformationByHandle(file, FileDispositionInfo, &removed, sizeof removed);
    }
    ::CloseHandle(file);
}

// The lock lies on a byte far beyond the end of any game file, so that the
// game's own reads and writes are never blocked by it.
OVERLAPPED lockPlace() {
    return overlappedAt(RunLockOffset);
}

class WindowsHost final : public ViewableHost {
  public:
    Result openExisting(std::string_view name, Access access, Handle& handle) override {
        return named(name, access, openExistingAs(name, access, handle), handle);
    }

    Result openExistingAs(std::string_view name, Access access, Handle& handle) {
        const FileOperation whole;
        const std::wstring path = pathOf(name);
        const HANDLE file = access == Access::ReadWrite
                                ? openExistingFile(path, GENERIC_READ | GENERIC_WRITE)
                                : openForReading(path);
        if (file == INVALID_HANDLE_VALUE) {
            return failed();
        }
        if (const auto id = idOf(file)) {
            known_.addGameFile(*id);
        }
        handle = reinterpret_cast<Handle>(file);
        return Result{};
    }

    // OPEN_ALWAYS and then SetEndOfFile rather than CREATE_ALWAYS: a hidden or
    // system report is emptied as DOS would and keeps its attributes, and a
    // report that is really one of the game's files or the other report (a
    // link) is recognised before it is emptied. A read-only report is still refused.
    Result create(std::string_view name, Handle& handle) override {
        return named(name, Access::ReadWrite, createAs(name, handle), handle);
    }

    Result createAs(std::string_view name, Handle& handle) {
        const FileOperation whole;
        const HANDLE file = ::CreateFileW(pathOf(name).c_str(), GENERIC_WRITE, ShareAll, nullptr,
                                          OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            return failed();
        }
        if (::GetFileType(file) == FILE_TYPE_DISK) {
            const auto id = idOf(file);
            if (const auto refused = decideReport(reportFacts(id, name))) {
                ::CloseHandle(file);
                return Result{*refused, 0};
            }
            if (!::SetEndOfFile(file)) {
                return failed();
            }
            if (id) {
                known_.addReport(*id, name);
            }
        }
        handle = reinterpret_cast<Handle>(file);
        return Result{};
    }

    // The open for writing that the run would make is made and let go at
    // once, nothing written through it: only it meets what would refuse the
    // run (a read-only file, a directory, another program that shares the
    // file for reading alone). The file is then held for reading only.
    Result openToView(std::string_view name, Access asked, Handle& handle) override {
        return named(name, asked, openToViewAs(name, asked, handle), handle);
    }

    Result openToViewAs(std::string_view name, Access asked, Handle& handle) {
        const FileOperation whole;
        const std::wstring path = pathOf(name);
        if (asked == Access::ReadWrite) {
            const HANDLE trial = openExistingFile(path, GENERIC_READ | GENERIC_WRITE);
            if (trial == INVALID_HANDLE_VALUE) {
                return failed();
            }
            ::CloseHandle(trial);
        }
        const HANDLE file = openForReading(path);
        if (file == INVALID_HANDLE_VALUE) {
            return failed();
        }
        if (const auto id = idOf(file)) {
            known_.addGameFile(*id);
        }
        handle = reinterpret_cast<Handle>(file);
        return Result{};
    }

    // An existing report is opened for writing as create would open it and
    // let go at once, never emptied: it meets what create would (read-only,
    // a directory, another program that does not share it for writing).
    // Windows has no small limit of open handles to foresee, so the handle
    // stands for nothing.
    // A pipe is opened as any file, so its reader is never unknown.
    Result foreseeCreate(std::string_view name, Handle& handle, ReportLook&) override {
        return named(name, Access::ReadWrite, foreseeCreateAs(name, handle), handle);
    }

    Result foreseeCreateAs(std::string_view name, Handle& handle) {
        const FileOperation whole;
        const std::wstring path = pathOf(name);
        const HANDLE file = openExistingFile(path, GENERIC_WRITE);
        if (file == INVALID_HANDLE_VALUE) {
            const DWORD error = ::GetLastError();
            if (error != ERROR_FILE_NOT_FOUND) {
                return failedWith(error);
            }
            if (auto normal = normalPath(path)) {
                known_.addForeseenReport(std::move(*normal));
            }
        } else {
            const auto id = idOf(file);
            ::CloseHandle(file);
            if (const auto refused = decideReport(reportFacts(id, name))) {
                return Result{*refused, 0};
            }
            if (id) {
                known_.addReport(*id, name);
            }
        }
        handle = NoFile;
        return Result{};
    }

    // Windows names no holder's process, so each look is as quick as it
    // can be: the one named before changes nothing.
    std::optional<GameHolder> gameInUse(std::span<const std::string_view> files, std::int64_t,
                                        const GameHolder*) override {
        const FileOperation whole;
        if (files.empty() || heldByAnotherRun(std::string(files[0]))) {
            return std::nullopt;
        }
        for (const auto name : files) {
            if (const Hold hold = holdOnGameFile(std::string(name)); hold != Hold::None) {
                return GameHolder{holdWords(hold, nameOnDisk(name))};
            }
        }
        return std::nullopt;
    }

    // A view's share covers its mark too, and is refused where a run's lock
    // would be refused now by anything but other views' shares.
    Result lock(Handle handle, LockKind kind) override {
        const FileOperation whole;
        const bool view = kind == LockKind::Shared;
        if (view && runLockRefusedButForViews(handleOf(handle))) {
            // as the run's own lock is refused
            return namedAt(handle, failedWith(ERROR_LOCK_VIOLATION));
        }
        OVERLAPPED place = view ? overlappedAt(ViewMarkOffset) : lockPlace();
        const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (view ? 0u : LOCKFILE_EXCLUSIVE_LOCK);
        if (!::LockFileEx(handleOf(handle), flags, 0, view ? 2 : 1, 0, &place)) {
            return namedAt(handle, failed());
        }
        return Result{};
    }

    Result readAt(Handle handle, std::int64_t offset, std::span<std::byte> into) override {
        const FileOperation whole;
        if (directories_.contains(handle)) {
            return namedAt(handle, Result{AccessDenied, 0});
        }
        OVERLAPPED position = overlappedAt(offset);
        DWORD count = 0;
        const BOOL ok =
            ::ReadFile(handleOf(handle), into.data(), sizeOf(into.size()), &count, &position);
        return namedAt(handle, readResult(ok, count));
    }

    Result writeAt(Handle handle, std::int64_t offset, std::span<const std::byte> from) override {
        const FileOperation whole;
        OVERLAPPED position = overlappedAt(offset);
        DWORD count = 0;
        const BOOL ok =
            ::WriteFile(handleOf(handle), from.data(), sizeOf(from.size()), &count, &position);
        return namedAt(handle, writeResult(ok, count));
    }

    Result read(Handle handle, std::span<std::byte> into) override {
        const FileOperation whole;
        if (directories_.contains(handle)) {
            return namedAt(handle, Result{AccessDenied, 0});
        }
        DWORD count = 0;
        const BOOL ok =
            ::ReadFile(handleOf(handle), into.data(), sizeOf(into.size()), &count, nullptr);
        return namedAt(handle, readResult(ok, count));
    }

    Result write(Handle handle, std::span<const std::byte> from) override {
        const FileOperation whole;
        DWORD count = 0;
        const BOOL ok =
            ::WriteFile(handleOf(handle), from.data(), sizeOf(from.size()), &count, nullptr);
        return namedAt(handle, writeResult(ok, count));
    }

    Result close(Handle handle) override {
        const FileOperation whole;
        if (handle == NoFile) {
            return Result{};
        }
        directories_.erase(handle);
        const Result closed =
            ::CloseHandle(handleOf(handle)) ? Result{} : namedAt(handle, failed());
        names_.erase(handle);
        return closed;
    }

    // Windows finds a name in any case; the entry it finds has the name as
    // it is on the disk.
    std::optional<std::int64_t> fileSize(Handle handle) override {
        LARGE_INTEGER size{};
        if (!::GetFileSizeEx(handleOf(handle), &size)) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(size.QuadPart);
    }

    // The new file is made beside path under a name of this process's own,
    // then moved over path in one step; it has the hidden and system
    // attributes of the page it replaces. A read-only page is refused, as a
    // read-only report is. A device (NUL, CON) or a pipe is no file to
    // replace: the page is written straight to it.
    Result replaceWhole(std::string_view path, std::span<const std::byte> bytes) override {
        const FileOperation whole;
        const std::wstring target = pathOf(path);
        PageFacts facts;
        DWORD kept = 0;
        if (const auto ended = pageFacts(target, false, facts, kept)) {
            return *ended;
        }
        const PageDecision decision = decidePage(facts);
        switch (decision.way) {
        case PageWay::Refuse:
            return Result{decision.code, 0, decision.refusal};
        case PageWay::ThroughDevice:
            return writeThrough(target, bytes);
        case PageWay::ThroughDescriptor: // Windows names no descriptor
            return Result{code::InvalidHandle, 0};
        case PageWay::Replace:
            break;
        }
        WindowsBeside calls(target, kept);
        return writeBeside(calls, bytes);
    }

    // The same facts and rule as replaceWhole, where the game's files are
    // also those of its directory by identity (the reports are not made
    // yet), and for a new file beside the page, a directory that is there.
    Result checkReplace(std::string_view path) override {
        const FileOperation whole;
        const std::wstring target = pathOf(path);
        PageFacts facts;
        DWORD kept = 0;
        if (const auto ended = pageFacts(target, true, facts, kept)) {
            return *ended;
        }
        const PageDecision decision = decidePage(facts);
        switch (decision.way) {
        case PageWay::Refuse:
            return Result{decision.code, 0, decision.refusal};
        case PageWay::ThroughDescriptor:
            return Result{code::InvalidHandle, 0};
        case PageWay::ThroughDevice:
            return Result{};
        case PageWay::Replace:
            break;
        }
        const std::size_t start = wideNameStart(target);
        const DWORD directory =
            ::GetFileAttributesW(start == 0 ? L"." : target.substr(0, start).c_str());
        if (directory == INVALID_FILE_ATTRIBUTES || (directory & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            return failedWith(ERROR_PATH_NOT_FOUND);
        }
        return Result{};
    }

    // Opened for writing as the run's line needs it, made when missing, and
    // held until the line is appended, so that a history that cannot take
    // it (read-only, a directory, one of the game's files by any name a
    // later run would take for it) stops the run before the game is
    // changed. The end of a file on the disk is read through a handle of
    // its own, which must be of the same file.
    Result openHistory(std::string_view path, std::span<std::byte> into, Handle& history) override {
        const FileOperation whole;
        const std::wstring target = pathOf(path);
        // A game file's name is refused before anything is made under it.
        if (const Result named = historyRefusal(target, INVALID_HANDLE_VALUE); named.code != 0) {
            return named;
        }
        const HANDLE file = ::CreateFileW(target.c_str(), GENERIC_WRITE, ShareAll, nullptr,
                                          OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            return failed();
        }
        const bool made = ::GetLastError() != ERROR_ALREADY_EXISTS;
        const auto id = idOf(file);
        Result result = historyRefusal(target, file);
        if (result.code == 0 && ::GetFileType(file) == FILE_TYPE_DISK) {
            const HANDLE reader = openExistingFile(target, GENERIC_READ);
            if (reader == INVALID_HANDLE_VALUE) {
                result = failed();
            } else {
                const auto written = idOf(file), read = idOf(reader);
                result = written && read && *written == *read ? endOf(reader, into)
                                                              : Result{AccessDenied, 0};
                ::CloseHandle(reader);
            }
        }
        if (result.code != 0) {
            ::CloseHandle(file);
            if (made && id) {
                removeMadeHistory(target, *id);
            }
            return result;
        }
        history = reinterpret_cast<Handle>(file);
        if (made && id) {
            madeHistory_ = MadeHistory{history, target, *id, true};
        }
        return result;
    }

    void keepForBreak(Handle handle, std::int64_t offset,
                      std::span<const std::byte> bytes) override {
        platform::keepForBreak(handle, offset, bytes);
    }
    void forgetForBreak() override { platform::forgetForBreak(); }

    void withdrawHistory(Handle history) override {
        const FileOperation whole;
        if (!madeHistory_ || madeHistory_->handle != history) {
            return;
        }
        if (madeHistory_->open) {
            ::CloseHandle(handleOf(history));
        }
        removeMadeHistory(madeHistory_->path, madeHistory_->id);
        madeHistory_.reset();
    }

    // The open for writing that the run would make is made and let go at
    // once, nothing written through it, as for a report; a missing history
    // is not made, and only its directory must be there.
    Result foreseeHistory(std::string_view path, std::span<std::byte> into,
                          HistoryLook& look) override {
        const FileOperation whole;
        const std::wstring target = pathOf(path);
        // The first refusal is the run's answer: nothing more is looked at.
        if (const auto refused = historyRefused(historyFacts(target, INVALID_HANDLE_VALUE))) {
            return *refused;
        }
        const HANDLE trial = openExistingFile(target, GENERIC_WRITE);
        if (trial == INVALID_HANDLE_VALUE) {
            const DWORD error = ::GetLastError();
            if (error != ERROR_FILE_NOT_FOUND) {
                return failedWith(error);
            }
            const std::size_t start = wideNameStart(target);
            const DWORD attributes =
                ::GetFileAttributesW(start == 0 ? L"." : target.substr(0, start).c_str());
            if (attributes == INVALID_FILE_ATTRIBUTES ||
                (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
                return failedWith(ERROR_PATH_NOT_FOUND);
            }
            look.size = 0;
            return Result{};
        }
        const HistoryFacts facts = historyFacts(target, trial);
        const bool disk = ::GetFileType(trial) == FILE_TYPE_DISK;
        ::CloseHandle(trial);
        if (const auto refused = historyRefused(facts)) {
            return *refused;
        }
        if (!disk) {
            look.size.reset();
            return Result{};
        }
        const HANDLE reader = openExistingFile(target, GENERIC_READ);
        if (reader == INVALID_HANDLE_VALUE) {
            return failed();
        }
        LARGE_INTEGER length = {};
        const Result read = ::GetFileSizeEx(reader, &length) ? endOf(reader, into) : failed();
        ::CloseHandle(reader);
        look.size = static_cast<std::uint64_t>(length.QuadPart);
        return read;
    }

    // Written at the end found under a lock of the history's own (the
    // game's lock keeps out only the runs of this game), so no other qmrank
    // appends meanwhile; a short or failed write is cut off again. The
    // handle is closed, and the lock goes with it.
    Result appendWhole(Handle history, std::span<const std::byte> bytes) override {
        const FileOperation whole;
        const HANDLE file = handleOf(history);
        // The handle is closed here whatever comes of it; the history this
        // run made is known until the line is in.
        if (madeHistory_ && madeHistory_->handle == history) {
            madeHistory_->open = false;
        }
        // A report made on the same file since it was opened.
        if (const Result why = refusal(file); why.code != 0) {
            ::CloseHandle(file);
            return why;
        }
        const bool disk = ::GetFileType(file) == FILE_TYPE_DISK;
        // Two games' runs may share one history: the file is locked whole
        // from its length taken to its line's end, so that no run writes
        // over another's line, nor cuts it off with its own.
        OVERLAPPED everything = {};
        if (disk) {
            ::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &everything);
        }
        LARGE_INTEGER size = {};
        if (disk && !::GetFileSizeEx(file, &size)) {
            const Result error = failed();
            ::CloseHandle(file);
            return error;
        }
        DWORD count = 0;
        OVERLAPPED position = overlappedAt(size.QuadPart);
        bool ok = ::WriteFile(file, bytes.data(), sizeOf(bytes.size()), &count,
                              disk ? &position : nullptr) &&
                  count == bytes.size() && (!disk || ::FlushFileBuffers(file));
        DWORD error = ok ? 0 : ::GetLastError();
        if (!ok && disk) {
            ::SetFilePointerEx(file, size, nullptr, FILE_BEGIN);
            ::SetEndOfFile(file);
        }
        // Once the whole line is in and flushed to the disk, the run is
        // complete: a close that fails then has lost nothing, and a run
        // made again for it would hold the night twice.
        const bool closed = ::CloseHandle(file) != 0;
        ok = ok && (closed || disk);
        if (!ok) {
            error = error != 0 ? error : ::GetLastError();
            return Result{codeFromHostError(static_cast<int>(error != 0 ? error : ERROR_DISK_FULL)),
                          0};
        }
        // A break waiting for this operation now says that the line is in.
        runCompleted();
        if (madeHistory_ && madeHistory_->handle == history) {
            madeHistory_.reset();
        }
        return Result{code::Success, bytes.size()};
    }

  private:
    // The name a file has on the disk, as Windows finds it in any case. A
    // path keeps its directories as given; only its last name is as on
    // the disk.
    static std::string nameOnDisk(std::string_view name) {
        WIN32_FIND_DATAA found;
        const std::string path(name);
        const HANDLE search = ::FindFirstFileA(path.c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) {
            return path;
        }
        ::FindClose(search);
        const auto slash = path.find_last_of("\\/");
        return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) +
               found.cFileName;
    }

    // result, with the name the file has on the disk where it differs from
    // name, for the words.
    static Result withNameOnDisk(std::string_view name, Result result) {
        std::string onDisk = nameOnDisk(name);
        return onDisk != name ? told(std::move(result), {}, std::move(onDisk)) : result;
    }

    // The result of an open of name: a failure tells the name the file has
    // on the disk, and so does a file opened for reading only, the weights
    // file, whose name the views show as it is there; any other open file's
    // is looked for only once an operation on it fails (namedAt), so that
    // a run that goes through never searches the directory for it.
    Result named(std::string_view name, Access access, Result result, Handle handle) {
        if (result.code != 0 || access == Access::ReadOnly) {
            return withNameOnDisk(name, std::move(result));
        }
        if (handle != NoFile) {
            names_[handle] = std::string(name);
        }
        return result;
    }

    // result of an operation on handle, with the name of its file on the
    // disk when it failed.
    Result namedAt(Handle handle, Result result) const {
        const auto name = names_.find(handle);
        return result.code != 0 && name != names_.end() ? withNameOnDisk(name->second, result)
                                                        : result;
    }

    KnownFiles<FileId> known_;
    std::set<Handle> directories_;        // opened for reading; each read is refused
    std::map<Handle, std::string> names_; // as named, for namedAt
    // The history this run made, until its line is in.
    struct MadeHistory {
        Handle handle;
        std::wstring path;
        FileId id;
        bool open; // the handle, until appendWhole closed it
    };
    std::optional<MadeHistory> madeHistory_;

    ReportFacts reportFacts(const std::optional<FileId>& id, std::string_view name) const {
        return ReportFacts{FileKind::Regular, id && known_.isGameFile(*id),
                           id && known_.isOtherReport(*id, name), std::nullopt};
    }

    // What a page's path is, for decidePage, and the attributes a page that
    // replaces it keeps; too long a name is path not found (3), as on
    // POSIX, rather than what the file system's rename happens to answer.
    // ahead: looked at before the reports are made, so that the game's
    // files are known by identity too.
    std::optional<Result> pageFacts(const std::wstring& target, bool ahead, PageFacts& facts,
                                    DWORD& kept) const {
        if (target.size() - wideNameStart(target) > MostNameLength) {
            return failedWith(ERROR_FILENAME_EXCED_RANGE);
        }
        facts.gameNameInGameDirectory = namesGameFile(target);
        // The name itself, never what a link of it leads to, which the
        // page replaces.
        const HANDLE existing =
            openExistingFile(target, 0, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT);
        if (existing != INVALID_HANDLE_VALUE) {
            const auto id = idOf(existing);
            const bool disk = ::GetFileType(existing) == FILE_TYPE_DISK;
            const bool game = disk && ahead && isGameFileByIdentity(existing);
            ::CloseHandle(existing);
            const DWORD attributes = disk ? ::GetFileAttributesW(target.c_str()) : 0;
            const auto has = [attributes](DWORD attribute) {
                return attributes != INVALID_FILE_ATTRIBUTES && (attributes & attribute) != 0;
            };
            facts.nameKnown = game || (disk && id && known_.isGameFileOrReport(*id));
            facts.reached = !disk                           ? FileKind::Other
                            : has(FILE_ATTRIBUTE_DIRECTORY) ? FileKind::Directory
                                                            : FileKind::Regular;
            facts.readOnly = disk && has(FILE_ATTRIBUTE_READONLY);
            kept = attributes == INVALID_FILE_ATTRIBUTES ? 0 : attributes & KeptAttributes;
        } else {
            const auto normal = normalPath(target);
            facts.foreseenReport = normal && known_.isForeseenReport(*normal);
        }
        return std::nullopt;
    }

    // The last into.size() bytes of a file on the disk, or all of a shorter
    // one.
    static Result endOf(HANDLE file, std::span<std::byte> into) {
        LARGE_INTEGER size = {};
        if (!::GetFileSizeEx(file, &size)) {
            return failed();
        }
        const auto length = static_cast<std::uint64_t>(size.QuadPart);
        const std::size_t wanted =
            length < into.size() ? static_cast<std::size_t>(length) : into.size();
        OVERLAPPED position = overlappedAt(static_cast<std::int64_t>(length - wanted));
        DWORD count = 0;
        const BOOL ok = ::ReadFile(file, into.data(), sizeOf(wanted), &count, &position);
        return readResult(ok, count);
    }

    // The history refused over its facts, as on POSIX: its name, and what
    // the file open on file is (none yet: the name alone). A read-only
    // history is refused as a page is, whatever the user (Wine run as root
    // opens a read-only file for writing).
    Result historyRefusal(const std::wstring& target, HANDLE file) const {
        return historyRefused(historyFacts(target, file)).value_or(Result{});
    }

    HistoryFacts historyFacts(const std::wstring& target, HANDLE file) const {
        HistoryFacts facts;
        facts.page.gameNameInGameDirectory = namesGameFile(target);
        if (file != INVALID_HANDLE_VALUE) {
            BY_HANDLE_FILE_INFORMATION info = {};
            const bool disk = ::GetFileType(file) == FILE_TYPE_DISK;
            const bool told = disk && ::GetFileInformationByHandle(file, &info);
            const auto has = [&info, told](DWORD attribute) {
                return told && (info.dwFileAttributes & attribute) != 0;
            };
            facts.page.reached = !disk                           ? FileKind::Other
                                 : has(FILE_ATTRIBUTE_DIRECTORY) ? FileKind::Directory
                                                                 : FileKind::Regular;
            facts.page.readOnly = has(FILE_ATTRIBUTE_READONLY);
            facts.page.reachedKnown =
                told && known_.isGameFileOrReport(FileId{info.dwVolumeSerialNumber,
                                                         info.nFileIndexHigh, info.nFileIndexLow});
            facts.gameFile = disk && isGameFileByIdentity(file);
        }
        return facts;
    }

    Result refusal(HANDLE file) const {
        BY_HANDLE_FILE_INFORMATION info = {};
        if (::GetFileType(file) != FILE_TYPE_DISK || !::GetFileInformationByHandle(file, &info)) {
            return Result{};
        }
        const FileId id{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
        if (known_.isGameFileOrReport(id) ||
            (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return Result{AccessDenied, 0};
        }
        return Result{};
    }

    // A directory cannot be opened as a file on Windows, but it can on
    // POSIX, where its first read is refused. It is opened so here too, so
    // that a directory in place of warcond.dat fails where it does there.
    HANDLE openForReading(const std::wstring& path) {
        HANDLE file = openExistingFile(path, GENERIC_READ);
        if (file != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_ACCESS_DENIED) {
            return file;
        }
        const DWORD attributes = ::GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            ::SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        file = openExistingFile(path, GENERIC_READ, FILE_FLAG_BACKUP_SEMANTICS);
        if (file != INVALID_HANDLE_VALUE) {
            directories_.insert(reinterpret_cast<Handle>(file));
        }
        return file;
    }

    static Result writeThrough(const std::wstring& target, std::span<const std::byte> bytes) {
        const HANDLE device = openExistingFile(target, GENERIC_WRITE);
        if (device == INVALID_HANDLE_VALUE) {
            return failed();
        }
        DWORD count = 0;
        const bool ok = ::WriteFile(device, bytes.data(), sizeOf(bytes.size()), &count, nullptr) &&
                        count == bytes.size();
        const DWORD error = ok ? 0 : ::GetLastError();
        ::CloseHandle(device);
        if (!ok) {
            return failedWith(error != 0 ? error : ERROR_DISK_FULL);
        }
        return Result{code::Success, bytes.size()};
    }
};

} // namespace

ViewableHost& systemHost() {
    static WindowsHost windowsHost;
    return windowsHost;
}

} // namespace qm::platform
