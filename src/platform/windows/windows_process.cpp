// The Windows process: break events, a pause and the two output streams the
// program entry writes to.
#include "platform/process.h"

#include "platform/windows/break_guard.h"
#include "platform/windows/wide_text.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <shellapi.h>
#include <string>
#include <utility>
#include <windows.h>

namespace qm::platform {

SRWLOCK& breakGuard() {
    static SRWLOCK guard = SRWLOCK_INIT;
    return guard;
}

namespace {

// A console shows the bytes written to it in its code page (437 by
// default), so UTF-8 text goes to it as characters, a piece at a time.
bool writeConsole(HANDLE console, std::string_view text) {
    const std::wstring wide = wideFromUtf8(text);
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

bool writeAll(DWORD stream, std::string_view text, bool isText) {
    const HANDLE out = ::GetStdHandle(stream);
    if (out == nullptr || out == INVALID_HANDLE_VALUE) {
        return text.empty();
    }
    DWORD mode = 0;
    if (isText && ::GetConsoleMode(out, &mode)) {
        return writeConsole(out, text);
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

// Memory's words, set once before the run.
std::string memoryMessage, memoryLines;
std::uint8_t memoryStatus = code::OutOfMemory;

// Set before the run, read by the break handler only once completed is.
std::string completedWords;
std::atomic<bool> completed{false};
// Likewise: written only while waiting is set, which is cleared before the
// words change.
std::string brokenWaitWords;
std::atomic<bool> waiting{false};

// What a break writes back (keepForBreak), copied in under the break guard,
// which the handler holds while it writes them.
struct KeptStretch {
    HANDLE file = INVALID_HANDLE_VALUE;
    std::int64_t offset = 0;
    std::size_t at = 0, size = 0; // in keptBytes
};
std::array<std::byte, MostKept> keptBytes;
std::array<KeptStretch, 96> keptStretches;
std::size_t keptUsed = 0, keptCount = 0;

void writeKeptBack() {
    for (std::size_t i = 0; i < keptCount; ++i) {
        const KeptStretch& kept = keptStretches[i];
        OVERLAPPED position = {};
        position.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(kept.offset) & 0xFFFFFFFFu);
        position.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(kept.offset) >> 32);
        DWORD count = 0;
        ::WriteFile(kept.file, keptBytes.data() + kept.at, static_cast<DWORD>(kept.size), &count,
                    &position);
    }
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
        writeKeptBack();
        if (completed) {
            writeAll(STD_ERROR_HANDLE, completedWords, true);
        } else if (waiting) {
            writeAll(STD_ERROR_HANDLE, brokenWaitWords, true);
        }
        ::TerminateProcess(::GetCurrentProcess(), BreakStatus);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

void keepForBreak(std::intptr_t systemHandle, std::int64_t offset,
                  std::span<const std::byte> bytes) {
    const FileOperation whole;
    if (keptCount == keptStretches.size() || bytes.size() > keptBytes.size() - keptUsed) {
        return;
    }
    std::copy(bytes.begin(), bytes.end(),
              keptBytes.begin() + static_cast<std::ptrdiff_t>(keptUsed));
    keptStretches[keptCount++] = {reinterpret_cast<HANDLE>(systemHandle), offset, keptUsed,
                                  bytes.size()};
    keptUsed += bytes.size();
}

void forgetForBreak() {
    const FileOperation whole;
    keptCount = 0;
    keptUsed = 0;
}

void setOutOfMemoryWords(std::string message, std::string lines, std::uint8_t status) {
    memoryMessage = std::move(message);
    memoryLines = std::move(lines);
    memoryStatus = status;
}

void endOutOfMemory() {
    writeAll(STD_OUTPUT_HANDLE, memoryMessage, false);
    writeAll(STD_ERROR_HANDLE, memoryLines, true);
    ::TerminateProcess(::GetCurrentProcess(), memoryStatus);
    std::abort();
}

void setCompletedRunWords(std::string words) {
    completedWords = std::move(words);
}

void runCompleted() {
    completed = true;
}

void setBrokenWaitWords(std::string words) {
    waiting = false;
    brokenWaitWords = std::move(words);
    waiting = !brokenWaitWords.empty();
}

// Windows never hands a file the number of a standard stream, so a closed
// stream needs nothing here. A process started in a new process group
// inherits "ignore Ctrl-C"; that is turned off before the handler goes in.
std::uint8_t prepareProcess() {
    ::SetConsoleCtrlHandler(nullptr, FALSE);
    ::SetConsoleCtrlHandler(endOnBreak, TRUE);
    return 0;
}

// A console's break comes on a thread of its own, which ends the process
// while this one sleeps.
void pauseFor(std::chrono::milliseconds time) {
    ::Sleep(static_cast<DWORD>(time.count()));
}

// The narrow argv holds the arguments in the ANSI code page, where every
// character outside it has become '?'. Should the wide command line be
// unreadable, argv is all there is.
std::vector<std::string> commandArguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) {
        return {argv, argv + argc};
    }
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i) {
        arguments.push_back(utf8FromWide(wide[i]));
    }
    ::LocalFree(wide);
    return arguments;
}

bool writeStandardOutput(std::string_view text) {
    return writeAll(STD_OUTPUT_HANDLE, text, false);
}

bool writeStandardError(std::string_view text) {
    return writeAll(STD_ERROR_HANDLE, text, true);
}

bool writeStandardOutputText(std::string_view utf8) {
    return writeAll(STD_OUTPUT_HANDLE, utf8, true);
}

OutputKind standardOutputKind() {
    DWORD mode = 0;
    const bool console = ::GetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
    return {console, console, {}};
}

} // namespace qm::platform
