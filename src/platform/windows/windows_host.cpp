// The Windows host: Win32 file calls in binary mode throughout, each record
// operation one positioned ReadFile or WriteFile.
#include "platform/host.h"
#include "platform/known_files.h"
#include "platform/page_names.h"
#include "platform/windows/break_guard.h"

#include <optional>
#include <string>
#include <vector>
#include <windows.h>

namespace qm::platform {

namespace {

Result failed() {
    return Result{codeFromHostError(static_cast<int>(::GetLastError())), 0};
}

HANDLE handleOf(Handle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

OVERLAPPED at(std::int64_t offset) {
    OVERLAPPED position = {};
    const auto bits = static_cast<std::uint64_t>(offset);
    position.Offset = static_cast<DWORD>(bits & 0xFFFFFFFFu);
    position.OffsetHigh = static_cast<DWORD>(bits >> 32);
    return position;
}

DWORD sizeOf(std::size_t size) {
    return static_cast<DWORD>(size);
}

// Reading at or past the end of a file is no error: it reads 0 bytes.
Result readResult(BOOL ok, DWORD count) {
    if (!ok && ::GetLastError() != ERROR_HANDLE_EOF) {
        return failed();
    }
    return Result{0, ok ? count : 0};
}

Result writeResult(BOOL ok, DWORD count) {
    if (!ok) {
        return failed();
    }
    return Result{0, count};
}

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

using code::AccessDenied;
constexpr Handle NoFile = 0; // what foreseeCreate hands out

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
std::optional<std::string> normalPath(const std::string& name) {
    char full[MAX_PATH];
    const DWORD length = ::GetFullPathNameA(name.c_str(), MAX_PATH, full, nullptr);
    if (length == 0 || length >= MAX_PATH) {
        return std::nullopt;
    }
    std::string normal(full, length);
    for (auto& c : normal) {
        c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c == '/' ? '\\' : c;
    }
    return normal;
}

// The lock lies on a byte far beyond the end of any game file, so that the
// game's own reads and writes are never blocked by it.
OVERLAPPED lockPlace() {
    OVERLAPPED place = {};
    place.Offset = 0xFFFFFFFEu;
    place.OffsetHigh = 0x7FFFFFFFu;
    return place;
}

class WindowsHost final : public ViewableHost {
  public:
    Result openExisting(std::string_view name, Access access, Handle& handle) override {
        const FileOperation whole;
        const DWORD mode =
            access == Access::ReadWrite ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
        const HANDLE file = ::CreateFileA(std::string(name).c_str(), mode, ShareAll, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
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
    // report that is really one of the game's files (a link) is recognised
    // before it is emptied. A read-only report is still refused.
    Result create(std::string_view name, Handle& handle) override {
        const FileOperation whole;
        const HANDLE file = ::CreateFileA(std::string(name).c_str(), GENERIC_WRITE, ShareAll,
                                          nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            return failed();
        }
        if (::GetFileType(file) == FILE_TYPE_DISK) {
            const auto id = idOf(file);
            if (id && known_.isGameFile(*id)) {
                ::CloseHandle(file);
                return Result{AccessDenied, 0};
            }
            if (!::SetEndOfFile(file)) {
                return failed();
            }
            if (id) {
                known_.addReport(*id);
            }
        }
        handle = reinterpret_cast<Handle>(file);
        return Result{};
    }

    Result openToView(std::string_view name, Access asked, Handle& handle) override {
        const FileOperation whole;
        const std::string path(name);
        const HANDLE file = ::CreateFileA(path.c_str(), GENERIC_READ, ShareAll, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            return failed();
        }
        const DWORD attributes = ::GetFileAttributesA(path.c_str());
        if (asked == Access::ReadWrite && attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
            ::CloseHandle(file);
            return Result{AccessDenied, 0};
        }
        if (const auto id = idOf(file)) {
            known_.addGameFile(*id);
        }
        handle = reinterpret_cast<Handle>(file);
        return Result{};
    }

    // The checks of create made on the attributes and a read-only open
    // alone. Windows has no small limit of open handles to foresee, so the
    // handle stands for nothing.
    Result foreseeCreate(std::string_view name, Handle& handle) override {
        const FileOperation whole;
        const std::string path(name);
        const DWORD attributes = ::GetFileAttributesA(path.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) {
            if ((attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
                return Result{AccessDenied, 0};
            }
            const HANDLE file = ::CreateFileA(path.c_str(), 0, ShareAll, nullptr, OPEN_EXISTING,
                                              FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file != INVALID_HANDLE_VALUE) {
                const auto id = idOf(file);
                ::CloseHandle(file);
                if (id && known_.isGameFile(*id)) {
                    return Result{AccessDenied, 0};
                }
                if (id) {
                    known_.addReport(*id);
                }
            }
        } else if (auto normal = normalPath(path)) {
            known_.addForeseenReport(std::move(*normal));
        }
        handle = NoFile;
        return Result{};
    }

    Result lock(Handle handle, LockKind kind) override {
        const FileOperation whole;
        OVERLAPPED place = lockPlace();
        const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY |
                            (kind == LockKind::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0u);
        if (!::LockFileEx(handleOf(handle), flags, 0, 1, 0, &place)) {
            return failed();
        }
        return Result{};
    }

    Result readAt(Handle handle, std::int64_t offset, std::span<std::byte> into) override {
        const FileOperation whole;
        OVERLAPPED position = at(offset);
        DWORD count = 0;
        const BOOL ok =
            ::ReadFile(handleOf(handle), into.data(), sizeOf(into.size()), &count, &position);
        return readResult(ok, count);
    }

    Result writeAt(Handle handle, std::int64_t offset, std::span<const std::byte> from) override {
        const FileOperation whole;
        OVERLAPPED position = at(offset);
        DWORD count = 0;
        const BOOL ok =
            ::WriteFile(handleOf(handle), from.data(), sizeOf(from.size()), &count, &position);
        return writeResult(ok, count);
    }

    Result read(Handle handle, std::span<std::byte> into) override {
        const FileOperation whole;
        DWORD count = 0;
        const BOOL ok =
            ::ReadFile(handleOf(handle), into.data(), sizeOf(into.size()), &count, nullptr);
        return readResult(ok, count);
    }

    Result write(Handle handle, std::span<const std::byte> from) override {
        const FileOperation whole;
        DWORD count = 0;
        const BOOL ok =
            ::WriteFile(handleOf(handle), from.data(), sizeOf(from.size()), &count, nullptr);
        return writeResult(ok, count);
    }

    Result close(Handle handle) override {
        const FileOperation whole;
        if (handle == NoFile) {
            return Result{};
        }
        if (!::CloseHandle(handleOf(handle))) {
            return failed();
        }
        return Result{};
    }

    // Windows finds a name in any case; the entry it finds has the name as
    // it is on the disk.
    std::string nameOnDisk(std::string_view name) override {
        WIN32_FIND_DATAA found;
        const std::string path(name);
        const HANDLE search = ::FindFirstFileA(path.c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) {
            return path;
        }
        ::FindClose(search);
        return found.cFileName;
    }

    // The new file is made beside path under a name of this process's own,
    // then moved over path in one step. A device (NUL, CON) or a pipe is no
    // file to replace: the page is written straight to it.
    Result replaceWhole(std::string_view path, std::span<const std::byte> bytes) override {
        const FileOperation whole;
        const std::string target(path);
        const HANDLE existing =
            ::CreateFileA(target.c_str(), 0, ShareAll, nullptr, OPEN_EXISTING,
                          FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (existing != INVALID_HANDLE_VALUE) {
            const auto id = idOf(existing);
            const bool disk = ::GetFileType(existing) == FILE_TYPE_DISK;
            ::CloseHandle(existing);
            if (!disk) {
                return writeThrough(target, bytes);
            }
            const DWORD attributes = ::GetFileAttributesA(target.c_str());
            if ((id && known_.isGameFileOrReport(*id)) ||
                (attributes != INVALID_FILE_ATTRIBUTES &&
                 (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)) {
                return Result{AccessDenied, 0};
            }
        } else if (const auto normal = normalPath(target);
                   normal && known_.isForeseenReport(*normal)) {
            return Result{AccessDenied, 0};
        }
        // Of fixed length, so that any name the directory takes can be a page.
        const std::string temporary = target.substr(0, nameStart(target, PathStyle::Windows)) +
                                      ".qmrank-" + std::to_string(::GetCurrentProcessId()) + ".tmp";
        const HANDLE file = ::CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            return failed();
        }
        DWORD count = 0;
        bool ok = ::WriteFile(file, bytes.data(), sizeOf(bytes.size()), &count, nullptr) &&
                  count == bytes.size() && ::FlushFileBuffers(file);
        DWORD error = ok ? 0 : ::GetLastError();
        ok = ::CloseHandle(file) && ok;
        ok = ok && ::MoveFileExA(temporary.c_str(), target.c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        if (!ok) {
            error = error != 0 ? error : ::GetLastError();
            error = error != 0 ? error : ERROR_DISK_FULL; // a short write sets no error
            ::DeleteFileA(temporary.c_str());
            return Result{codeFromHostError(static_cast<int>(error)), 0};
        }
        return Result{0, bytes.size()};
    }

  private:
    KnownFiles<FileId> known_;

    static Result writeThrough(const std::string& target, std::span<const std::byte> bytes) {
        const HANDLE device = ::CreateFileA(target.c_str(), GENERIC_WRITE, ShareAll, nullptr,
                                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (device == INVALID_HANDLE_VALUE) {
            return failed();
        }
        DWORD count = 0;
        const bool ok = ::WriteFile(device, bytes.data(), sizeOf(bytes.size()), &count, nullptr) &&
                        count == bytes.size();
        const DWORD error = ok ? 0 : ::GetLastError();
        ::CloseHandle(device);
        if (!ok) {
            return Result{codeFromHostError(static_cast<int>(error != 0 ? error : ERROR_DISK_FULL)),
                          0};
        }
        return Result{0, bytes.size()};
    }
};

} // namespace

ViewableHost& systemHost() {
    static WindowsHost windowsHost;
    return windowsHost;
}

} // namespace qm::platform
