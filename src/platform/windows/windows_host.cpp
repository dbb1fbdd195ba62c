// The Windows host: Win32 file calls in binary mode throughout, each record
// operation one positioned ReadFile or WriteFile.
#include "platform/host.h"
#include "platform/process.h"

#include <string>
#include <windows.h>

namespace qm::platform {

namespace {

Result failed() {
    return Result{codeFromHostError(static_cast<int>(::GetLastError())), 0};
}

HANDLE handleOf(Handle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

Result opened(HANDLE file, Handle& handle) {
    if (file == INVALID_HANDLE_VALUE) {
        return failed();
    }
    handle = reinterpret_cast<Handle>(file);
    return Result{};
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

class WindowsHost final : public Host {
  public:
    Result openExisting(std::string_view name, Access access, Handle& handle) override {
        const DWORD mode =
            access == Access::ReadWrite ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
        return opened(::CreateFileA(std::string(name).c_str(), mode, ShareAll, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr),
                      handle);
    }

    Result create(std::string_view name, Handle& handle) override {
        return opened(::CreateFileA(std::string(name).c_str(), GENERIC_WRITE, ShareAll, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr),
                      handle);
    }

    Result readAt(Handle handle, std::int64_t offset, std::span<std::byte> into) override {
        OVERLAPPED position = at(offset);
        DWORD count = 0;
        const BOOL ok =
            ::ReadFile(handleOf(handle), into.data(), sizeOf(into.size()), &count, &position);
        return readResult(ok, count);
    }

    Result writeAt(Handle handle, std::int64_t offset, std::span<const std::byte> from) override {
        OVERLAPPED position = at(offset);
        DWORD count = 0;
        const BOOL ok =
            ::WriteFile(handleOf(handle), from.data(), sizeOf(from.size()), &count, &position);
        return writeResult(ok, count);
    }

    Result read(Handle handle, std::span<std::byte> into) override {
        DWORD count = 0;
        const BOOL ok =
            ::ReadFile(handleOf(handle), into.data(), sizeOf(into.size()), &count, nullptr);
        return readResult(ok, count);
    }

    Result write(Handle handle, std::span<const std::byte> from) override {
        DWORD count = 0;
        const BOOL ok =
            ::WriteFile(handleOf(handle), from.data(), sizeOf(from.size()), &count, nullptr);
        return writeResult(ok, count);
    }

    Result close(Handle handle) override {
        if (!::CloseHandle(handleOf(handle))) {
            return failed();
        }
        return Result{};
    }
};

void writeAll(DWORD stream, std::string_view text) {
    const HANDLE out = ::GetStdHandle(stream);
    while (!text.empty() && out != nullptr && out != INVALID_HANDLE_VALUE) {
        DWORD count = 0;
        if (!::WriteFile(out, text.data(), sizeOf(text.size()), &count, nullptr) || count == 0) {
            return; // the stream is gone; there is no one left to tell
        }
        text.remove_prefix(count);
    }
}

BOOL WINAPI endOnBreak(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        ::TerminateProcess(::GetCurrentProcess(), 255);
    }
    return FALSE;
}

} // namespace

Host& systemHost() {
    static WindowsHost windowsHost;
    return windowsHost;
}

void prepareProcess() {
    ::SetConsoleCtrlHandler(endOnBreak, TRUE);
}

void writeStandardOutput(std::string_view text) {
    writeAll(STD_OUTPUT_HANDLE, text);
}

void writeStandardError(std::string_view text) {
    writeAll(STD_ERROR_HANDLE, text);
}

} // namespace qm::platform
