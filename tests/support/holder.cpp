#include "holder.h"

#include "program.h"
#include "test_world.h"

#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qm::test {

// The child of vfork shares the test's memory until it execs: only system
// calls, as in program.cpp.
int startProgram(std::vector<std::string> argv, const std::filesystem::path& dir, int in, int out,
                 int err) {
    std::vector<char*> args;
    for (auto& arg : argv) {
        args.push_back(arg.data());
    }
    args.push_back(nullptr);
    const pid_t pid = ::vfork();
    if (pid == 0) {
        for (const auto& [from, to] : {std::pair{in, 0}, {out, 1}, {err, 2}}) {
            if (from >= 0) {
                ::dup2(from, to);
            }
        }
        if (::chdir(dir.c_str()) != 0) {
            ::_exit(120);
        }
        ::execvp(args[0], args.data());
        ::_exit(121);
    }
    return pid;
}

Holder::Holder(const std::filesystem::path& file, const std::string& mode)
    : Holder({GAME_HOLDER_BINARY}, file, mode) {}

std::filesystem::path gameHolderBinary() {
    return GAME_HOLDER_BINARY;
}

Holder::Holder(std::vector<std::string> command, const std::filesystem::path& file,
               const std::string& mode) {
    int input[2], output[2];
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    command.push_back(mode);
    command.push_back(file.filename().string());
    pid_ = startProgram(command, file.parent_path(), input[0], output[1], -1);
    ::close(input[0]);
    ::close(output[1]);
    input_ = input[1];
    char said[5] = {};
    const bool held = ::read(output[0], said, sizeof said) == 5 && std::string(said, 5) == "held\n";
    ::close(output[0]);
    if (!held) {
        throw std::runtime_error("the holder could not hold " + file.string() + " (" + mode + ")");
    }
}

Holder::~Holder() {
    letGo();
}

void Holder::letGo() {
    if (input_ >= 0) {
        ::close(input_);
        input_ = -1;
        ::waitpid(pid_, nullptr, 0);
    }
}

ProgramResult runLettingGoWhileItWaits(std::vector<std::string> command,
                                       const std::filesystem::path& dir, Holder& holder,
                                       bool quiet) {
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const int pid = startProgram(std::move(command), dir, -1, out[1], err[1]);
    ::close(out[1]);
    ::close(err[1]);
    ProgramResult result;
    char buffer[4096];
    for (bool open = true; open;) {
        pollfd said{err[0], POLLIN, 0};
        if (quiet && ::poll(&said, 1, 1000) == 0) {
            holder.letGo();
            continue;
        }
        const ssize_t n = ::read(err[0], buffer, sizeof buffer);
        open = n > 0;
        if (open) {
            result.err.append(buffer, static_cast<std::size_t>(n));
        }
        if (!open || result.err.find("for it to be free") != std::string::npos) {
            holder.letGo();
        }
        if (result.err.find("the run goes on") != std::string::npos) {
            break;
        }
    }
    for (ssize_t n; (n = ::read(err[0], buffer, sizeof buffer)) > 0;) {
        result.err.append(buffer, static_cast<std::size_t>(n));
    }
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) {
        result.out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    ::close(err[0]);
    result.status = waitFor(pid, &result.killed);
    return result;
}

namespace {

// Whether the kernel shows a lock on file (/proc/locks names its inode).
bool lockShownOn(const std::filesystem::path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) {
        return false;
    }
    std::ifstream locks("/proc/locks");
    const std::string inode = ":" + std::to_string(status.st_ino) + " ";
    for (std::string line; std::getline(locks, line);) {
        if (line.find(inode) != std::string::npos) {
            return true;
        }
    }
    return false;
}

} // namespace

RunHeldAtItsPage::RunHeldAtItsPage(const std::filesystem::path& dir,
                                   const std::vector<std::uint8_t>& report,
                                   std::vector<std::string> command) {
    const auto fifo = dir / "page.html";
    if (::mkfifo(fifo.c_str(), 0600) != 0) {
        throw std::runtime_error("mkfifo failed");
    }
    reader_ = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    const int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    const std::string filler(4096, '.');
    while (::write(writer, filler.data(), filler.size()) > 0) {
    }
    ::close(writer);
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    command.push_back("--html");
    command.push_back("page.html");
    pid_ = startProgram(command, dir, devNull, devNull, devNull);
    ::close(devNull);
    // Held once the run has opened the page to write it: the FIFO shows a
    // hang-up while it has no writer. The run opens it after the reports
    // (or, for a dry run, with the lock taken), and cannot end before the
    // FIFO is read.
    for (int i = 0; i < 1500 && !held_; ++i) {
        ::usleep(10000);
        pollfd page{reader_, POLLIN, 0};
        held_ = ::poll(&page, 1, 0) == 1 && (page.revents & POLLHUP) == 0 &&
                (report.empty() ? lockShownOn(dir / "PLAYER.QM")
                                : std::filesystem::exists(dir / "rankings.txt") &&
                                      readFile(dir / "rankings.txt") == report);
    }
    held_ = held_ && ::waitpid(pid_, nullptr, WNOHANG) == 0;
}

RunHeldAtItsPage::~RunHeldAtItsPage() {
    ::close(reader_);
}

int RunHeldAtItsPage::release() {
    ::fcntl(reader_, F_SETFL, 0);
    char buffer[4096];
    while (::read(reader_, buffer, sizeof buffer) > 0) {
    }
    return waitFor(pid_);
}

} // namespace qm::test
