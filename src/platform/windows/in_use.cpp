#include "platform/windows/in_use.h"

#include "platform/run_lock.h"
#include "platform/windows/overlapped.h"
#include "platform/windows/wide_text.h"

#include <cstdint>
#include <string>
#include <windows.h>

namespace qm::platform {

namespace {

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A lock on bytes from..from+length-1 taken and given back at once, or
// whether another holds one there.
bool lockedElsewhere(HANDLE file, std::int64_t from, std::uint64_t length, DWORD exclusive) {
    OVERLAPPED place = overlappedAt(from);
    const auto low = static_cast<DWORD>(length & 0xFFFFFFFFu);
    const auto high = static_cast<DWORD>(length >> 32);
    if (!::LockFileEx(file, LOCKFILE_FAIL_IMMEDIATELY | exclusive, 0, low, high, &place)) {
        return ::GetLastError() == ERROR_LOCK_VIOLATION;
    }
    ::UnlockFileEx(file, 0, low, high, &place);
    return false;
}

HANDLE openToLook(const std::string& path) {
    return ::CreateFileW(wideFromUtf8(path).c_str(), GENERIC_READ, ShareAll, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

bool heldByAnotherRun(const std::string& path) {
    const HANDLE probe = openToLook(path);
    if (probe == INVALID_HANDLE_VALUE) {
        return false;
    }
    // A shared lock meets the exclusive lock of a run, not a view's.
    const bool held =
        ::GetFileType(probe) == FILE_TYPE_DISK && lockedElsewhere(probe, RunLockOffset, 1, 0);
    ::CloseHandle(probe);
    return held;
}

bool runLockRefusedButForViews(void* file) {
    const auto handle = static_cast<HANDLE>(file);
    return lockedElsewhere(handle, RunLockOffset, 1, LOCKFILE_EXCLUSIVE_LOCK) &&
           !lockedElsewhere(handle, ViewMarkOffset, 1, LOCKFILE_EXCLUSIVE_LOCK);
}

Hold holdOnGameFile(const std::string& path) {
    const HANDLE probe = openToLook(path);
    if (probe == INVALID_HANDLE_VALUE) {
        return Hold::None; // the run's own open meets it
    }
    Hold hold = Hold::None;
    if (::GetFileType(probe) == FILE_TYPE_DISK) {
        // An open that lets others only read is refused while another
        // program has the file open with write access.
        const HANDLE alone =
            ::CreateFileW(wideFromUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (alone != INVALID_HANDLE_VALUE) {
            ::CloseHandle(alone);
        } else if (::GetLastError() == ERROR_SHARING_VIOLATION) {
            hold = Hold::OpenForWriting;
        }
        LARGE_INTEGER size{};
        const std::int64_t end = ::GetFileSizeEx(probe, &size) ? size.QuadPart : 0;
        if (hold == Hold::None && end > 0 &&
            lockedElsewhere(probe, 0, static_cast<std::uint64_t>(end), LOCKFILE_EXCLUSIVE_LOCK)) {
            hold = Hold::RecordLock;
        }
        if (hold == Hold::None && end < ViewMarkOffset &&
            lockedElsewhere(probe, end, static_cast<std::uint64_t>(ViewMarkOffset - end),
                            LOCKFILE_EXCLUSIVE_LOCK)) {
            hold = Hold::PastTheRecords;
        }
    }
    ::CloseHandle(probe);
    return hold;
}

std::string holdWords(Hold hold, std::string_view name) {
    const std::string file(name);
    switch (hold) {
    case Hold::OpenForWriting:
        return file + " is open for writing in another program (Windows does not say which)";
    case Hold::RecordLock:
        return file + " has a record lock held by another program (Windows does not say which)";
    case Hold::PastTheRecords:
        return file + " has a lock past the end of its records held by another program " +
               "(Windows does not say which)";
    case Hold::None:
        break;
    }
    return {};
}

} // namespace qm::platform
