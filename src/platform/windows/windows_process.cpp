// The Windows process: break events and the two output streams the program
// entry writes to.
#include "platform/process.h"

#include "platform/windows/break_guard.h"

#include <algorithm>
#include <string>
#include <windows.h>

namespace qm::platform {

SRWLOCK& breakGuard() {
    static SRWLOCK guard = SRWLOCK_INIT;
    return guard;
}

namespace {

bool writeAll(DWORD stream, std::string_view text) {
    const HANDLE out = ::GetStdHandle(stream);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) {
        return text.empty();
    }
    while (!text.empty()) {
        DWORD count = 0;
        if (!::WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &count, nullptr) ||
            count == 0) {
            return false;
        }
        text.remove_prefix(count);
    }
    return true;
}

// A console shows the bytes written to it in its code page (437 by
// default), so UTF-8 goes to it as characters, converted a piece at a time.
bool writeConsole(HANDLE console, std::string_view utf8) {
    const int wanted =
        ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (wanted <= 0) {
        return utf8.empty();
    }
    std::wstring wide(static_cast<std::size_t>(wanted), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(),
                          wanted);
    std::wstring_view rest = wide;
    while (!rest.empty()) {
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(rest.size(), 8192));
        DWORD count = 0;
        if (!::WriteConsoleW(console, rest.data(), piece, &count, nullptr) || count == 0) {
            return false;
        }
        rest.remove_prefix(count);
    }
    return true;
}

// Ctrl-C, Ctrl-Break and a closed console window or shutdown end the run as
// a break, once the file operation in progress is complete.
BOOL WINAPI endOnBreak(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        ::AcquireSRWLockExclusive(&breakGuard());
        ::TerminateProcess(::GetCurrentProcess(), BreakStatus);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

// Windows never hands a file the number of a standard stream, so a closed
// stream needs nothing here. A process started in a new process group
// inherits "ignore Ctrl-C"; that is turned off before the handler goes in.
std::uint8_t prepareProcess() {
    ::SetConsoleCtrlHandler(nullptr, FALSE);
    ::SetConsoleCtrlHandler(endOnBreak, TRUE);
    return 0;
}

bool writeStandardOutput(std::string_view text) {
    return writeAll(STD_OUTPUT_HANDLE, text);
}

bool writeStandardError(std::string_view text) {
    return writeAll(STD_ERROR_HANDLE, text);
}

bool writeStandardOutputText(std::string_view utf8) {
    const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (out != nullptr && out != INVALID_HANDLE_VALUE && ::GetConsoleMode(out, &mode)) {
        return writeConsole(out, utf8);
    }
    return writeStandardOutput(utf8);
}

} // namespace qm::platform
