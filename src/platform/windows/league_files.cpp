/*
 * Does the file work of the league on Windows, taking UTF-8 paths and widening them for each
 * system call. The operations that return a string answer "" for success and otherwise the
 * system's own words for the error, made by said. Reading and listing hand back data and put a
 * failure's words in why instead. No state is shared between calls, except that the lock
 * lockForLife takes stays until the process ends.
 */
#include "platform/league_files.h"

#include "platform/windows/wide_text.h"

#include <algorithm>
#include <windows.h>

namespace qm::platform {

namespace {

// Error text from the system ends in a full stop and a line end; both are trimmed so that the
// words fit inside a longer message. A number the system has no text for is given in decimal.
std::string said(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string words =
        length == 0 ? std::to_string(error) : utf8FromWide(std::wstring_view(text, length));
    ::LocalFree(text);
    while (!words.empty() &&
           (words.back() == '\n' || words.back() == '\r' || words.back() == '.')) {
        words.pop_back();
    }
    return words;
}

// A directory missing on the way to the file counts as the file missing too.
bool missing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

} // namespace

// On a failure why is filled and bytes is left alone, even when part of the file had been read.
FileRead readUpTo(const std::string& path, std::size_t most) {
    FileRead read;
    const HANDLE file = ::CreateFileW(wideFromUtf8(path).c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        read.missing = missing(error);
        read.why = said(error);
        return read;
    }
    // Pipes, consoles and other devices can be opened by name as well, and a read from one might
    // wait without end.
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        ::CloseHandle(file);
        read.why = "not a regular file";
        return read;
    }
    // The one byte more lets a caller tell a file that is too long: with most at 100, a file of
    // 300 bytes gives 101, one of exactly 100 gives 100.
    std::string bytes(most + 1, '\0');
    std::size_t have = 0;
    while (have < bytes.size()) {
        DWORD got = 0;
        const DWORD ask = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - have, 1 << 20));
        if (!::ReadFile(file, bytes.data() + have, ask, &got, nullptr)) {
            read.why = said(::GetLastError());
            ::CloseHandle(file);
            return read;
        }
        if (got == 0) {
            break;
        }
        have += got;
    }
    ::CloseHandle(file);
    bytes.resize(have);
    read.bytes = std::move(bytes);
    return read;
}

// CREATE_NEW makes an existing file a failure, so nothing is overwritten. The file is shared with
// nobody while it is written, and counts as made only once its bytes are flushed.
std::string createPrivate(const std::string& path, const std::string& bytes) {
    // The file takes its directory's access control list, as every file
    // the user makes: on Windows that keeps other users out of a profile.
    const std::wstring name = wideFromUtf8(path);
    const HANDLE file = ::CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return said(::GetLastError());
    }
    DWORD written = 0;
    const bool whole =
        ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
        written == bytes.size() && ::FlushFileBuffers(file);
    // Taken before CloseHandle, which may set an error of its own.
    const DWORD error = ::GetLastError();
    ::CloseHandle(file);
    // The partial file is removed so that a later try with CREATE_NEW does not meet it. This has
    // to follow the close, as the open handle shares no deletion.
    if (!whole) {
        ::DeleteFileW(name.c_str());
        return said(error);
    }
    return "";
}

// A name that is already there is success, even when it is a file; usableDirectory tells the two
// apart.
std::string makeDirectory(const std::string& dir) {
    return ::CreateDirectoryW(wideFromUtf8(dir).c_str(), nullptr) ||
                   ::GetLastError() == ERROR_ALREADY_EXISTS
               ? ""
               : said(::GetLastError());
}

OwnershipRead ownershipOf(const std::string&) {
    return {};
}

std::string usableDirectory(const std::string& dir) {
    const DWORD attributes = ::GetFileAttributesW(wideFromUtf8(dir).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        return said(::GetLastError());
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        return "not a directory";
    }
    return "";
}

std::vector<Entry> filesIn(const std::string& dir, std::string& why) {
    std::vector<Entry> names;
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileW(wideFromUtf8(dir + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        // No match at all is an empty list, not a failure, so why stays as the caller set it.
        if (error != ERROR_FILE_NOT_FOUND) {
            why = said(error);
        }
        return names;
    }
    do {
        const std::string name = utf8FromWide(found.cFileName);
        if (name != "." && name != "..") {
            FILETIME now{};
            ::GetSystemTimeAsFileTime(&now);
            const auto ticks = [](const FILETIME& time) {
                return (static_cast<std::int64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
            };
            // FILETIME counts 100 ns.
            const std::int64_t age = (ticks(now) - ticks(found.ftLastWriteTime)) / 10000000;
            // The flag is true for plain files only; directories and reparse points, such as
            // symbolic links, are listed with false.
            names.push_back({name,
                             (found.dwFileAttributes &
                              (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0,
                             age});
        }
    } while (::FindNextFileW(search, &found));
    ::FindClose(search);
    // The system's order depends on the file system, so sorting by bytes gives the same order
    // everywhere.
    std::sort(names.begin(), names.end(),
              [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return names;
}

// Tries name, then name.1 up to name.999, until one is free in the box. The move itself is the
// test, so no other program can take the name between a check and the move.
std::string moveIntoBox(const std::string& dir, const std::string& name, const std::string& box) {
    const std::string boxPath = dir + "\\" + box;
    if (!::CreateDirectoryW(wideFromUtf8(boxPath).c_str(), nullptr) &&
        ::GetLastError() != ERROR_ALREADY_EXISTS) {
        return said(::GetLastError());
    }
    const std::wstring from = wideFromUtf8(dir + "\\" + name);
    for (int n = 0; n < 1000; ++n) {
        // GCC 12 warns of a false overlap in one long expression of
        // appends; each append on its own has none.
        std::string to = boxPath;
        to += '\\';
        to += name;
        if (n != 0) {
            to += '.';
            to += std::to_string(n);
        }
        // Without MOVEFILE_REPLACE_EXISTING a move never replaces a file.
        if (::MoveFileExW(from.c_str(), wideFromUtf8(to).c_str(), MOVEFILE_WRITE_THROUGH)) {
            return "";
        }
        const DWORD error = ::GetLastError();
        // Only a taken name is worth another number; any other error would meet each of them
        // alike.
        if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) {
            return said(error);
        }
    }
    return "too many packets of that name in " + box;
}

// A file that is not there is reported as a failure.
std::string removeFile(const std::string& path) {
    return ::DeleteFileW(wideFromUtf8(path).c_str()) ? "" : said(::GetLastError());
}

// Waits while another process holds the lock, as LOCKFILE_FAIL_IMMEDIATELY is not given. Call it
// once for a path: a second call in the same process would wait for the first handle, which is
// never closed.
std::string lockForLife(const std::string& path) {
    const HANDLE file = ::CreateFileW(wideFromUtf8(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return said(::GetLastError());
    }
    OVERLAPPED whole{};
    // The range starts at 0 and may reach past the end of the file, so an empty file just created
    // can be locked too.
    if (!::LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole)) {
        const DWORD error = ::GetLastError();
        ::CloseHandle(file);
        return said(error);
    }
    return ""; // the handle and its lock go with the process
}

} // namespace qm::platform
