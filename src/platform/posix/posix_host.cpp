// The POSIX host: each operation is exactly one system call.
#include "platform/host.h"
#include "platform/process.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace qm::platform {

namespace {

// O_NONBLOCK only matters for a FIFO put in place of a file: the open then
// returns at once instead of waiting forever for the other end.
constexpr int commonFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

Result failed() {
    return Result{codeFromHostError(errno), 0};
}

Result transferred(ssize_t count) {
    if (count < 0) {
        return failed();
    }
    return Result{0, static_cast<std::size_t>(count)};
}

Result opened(int fd, Handle& handle) {
    if (fd < 0) {
        return failed();
    }
    handle = fd;
    return Result{};
}

int fdOf(Handle handle) {
    return static_cast<int>(handle);
}

class PosixHost final : public Host {
  public:
    Result openExisting(std::string_view name, Access access, Handle& handle) override {
        const int mode = access == Access::ReadWrite ? O_RDWR : O_RDONLY;
        return opened(::open(std::string(name).c_str(), mode | commonFlags), handle);
    }

    Result create(std::string_view name, Handle& handle) override {
        return opened(
            ::open(std::string(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | commonFlags, 0666),
            handle);
    }

    Result readAt(Handle handle, std::int64_t offset, std::span<std::byte> into) override {
        return transferred(::pread(fdOf(handle), into.data(), into.size(), offset));
    }

    Result writeAt(Handle handle, std::int64_t offset, std::span<const std::byte> from) override {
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
};

void writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t count = ::write(fd, text.data(), text.size());
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return; // the stream is gone; there is no one left to tell
        }
        text.remove_prefix(static_cast<std::size_t>(count));
    }
}

extern "C" void endOnBreak(int) {
    ::_exit(255);
}

} // namespace

Host& systemHost() {
    static PosixHost posixHost;
    return posixHost;
}

void prepareProcess() {
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, nullptr);

    struct sigaction onBreak = {};
    onBreak.sa_handler = endOnBreak;
    ::sigaction(SIGINT, &onBreak, nullptr);
}

void writeStandardOutput(std::string_view text) {
    writeAll(STDOUT_FILENO, text);
}

void writeStandardError(std::string_view text) {
    writeAll(STDERR_FILENO, text);
}

} // namespace qm::platform
