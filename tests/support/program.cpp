#include "program.h"

#include "test_world.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdexcept>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qm::test {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qmrank-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path qmrankBinary() {
    return QMRANK_BINARY;
}

namespace {

void drain(int outFd, int errFd, ProgramResult& result) {
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* into[2] = {&result.out, &result.err};
    int open = 2;
    while (open > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::runtime_error("poll failed");
        }
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0) {
                continue;
            }
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n <= 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            } else {
                into[i]->append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
}

// What the child needs, all made before it starts. The child comes of
// vfork: it shares the test's memory until it execs, which spares copying
// the page tables of a large test process (a sanitized one's most of all)
// for each program; so, as a multi-threaded test process may also hold the
// allocator's lock in another thread, the child only makes system calls,
// and allocates nothing.
struct Launch {
    std::vector<std::string> argv;
    std::vector<char*> args; // pointing into argv, ending in nullptr
    std::string dir;
    std::vector<std::string> environment;
    std::vector<char*> envp; // pointing into environment, ending in nullptr; none: the test's

    Launch(const std::filesystem::path& binary, const std::filesystem::path& in,
           const ProgramOptions& options)
        : dir(in.string()) {
        if (options.user) {
            argv = {"setpriv", "--reuid=" + *options.user, "--regid=" + *options.user,
                    "--clear-groups", "--"};
        }
        argv.push_back(binary.string());
        argv.insert(argv.end(), options.arguments.begin(), options.arguments.end());
        for (auto& a : argv) {
            args.push_back(a.data());
        }
        args.push_back(nullptr);
        if (options.environment.empty()) {
            return;
        }
        const auto named = [](const std::string& variable, const std::string& other) {
            const auto end = variable.find('=');
            return other.compare(0, end + 1, variable, 0, end + 1) == 0;
        };
        for (char** variable = environ; *variable != nullptr; ++variable) {
            const std::string own = *variable;
            if (std::none_of(options.environment.begin(), options.environment.end(),
                             [&](const std::string& given) { return named(given, own); })) {
                environment.push_back(own);
            }
        }
        environment.insert(environment.end(), options.environment.begin(),
                           options.environment.end());
        for (auto& variable : environment) {
            envp.push_back(variable.data());
        }
        envp.push_back(nullptr);
    }
    Launch(const Launch&) = delete;
    Launch& operator=(const Launch&) = delete;
};

// In the child: the streams, limits and signals the options ask for, then
// the program.
[[noreturn]] void execIn(const Launch& launch, const ProgramOptions& options, int outFd,
                         int errFd) {
    if (outFd >= 0) {
        ::dup2(outFd, STDOUT_FILENO);
    }
    if (errFd >= 0) {
        ::dup2(errFd, STDERR_FILENO);
    }
    for (const int fd : {outFd, errFd}) {
        if (fd > STDERR_FILENO) {
            ::close(fd); // a copy stands at 1 or 2 now
        }
    }
    if (::chdir(launch.dir.c_str()) != 0) {
        ::_exit(120);
    }
    if (options.fileSizeLimit) {
        const rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            ::_exit(122);
        }
    }
    if (options.openFileLimit) {
        const rlimit limit{*options.openFileLimit, *options.openFileLimit};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
            ::_exit(123);
        }
    }
    if (options.addressSpaceLimit) {
        const rlimit limit{*options.addressSpaceLimit, *options.addressSpaceLimit};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) {
            ::_exit(124);
        }
    }
    for (const int signal : options.ignoredSignals) {
        ::signal(signal, SIG_IGN);
    }
    for (const int signal : options.defaultSignals) {
        ::signal(signal, SIG_DFL);
    }
    for (const int fd : options.closedStreams) {
        ::close(fd);
    }
    ::close_range(3, ~0U, 0); // the program starts with the three streams alone
    ::alarm(options.timeoutSeconds);
    if (launch.envp.empty()) {
        ::execvp(launch.args[0], launch.args.data());
    } else {
        ::execvpe(launch.args[0], launch.args.data(), launch.envp.data());
    }
    ::_exit(121);
}

} // namespace

int waitFor(int pid, bool* killed) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (killed != nullptr) {
        *killed = WIFSIGNALED(status);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

ProgramResult runProgram(const std::filesystem::path& binary, const std::filesystem::path& dir,
                         const ProgramOptions& options) {
    const Launch launch(binary, dir, options);
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    const pid_t pid = ::vfork();
    if (pid == 0) {
        ::close(out[0]);
        ::close(err[0]);
        execIn(launch, options, out[1], err[1]);
    }
    ::close(out[1]);
    ::close(err[1]);
    ProgramResult result;
    drain(out[0], err[0], result);
    result.status = waitFor(pid, &result.killed);
    return result;
}

bool foreignBuildsRequired() {
    const char* required = std::getenv("QMRANK_REQUIRE_FOREIGN_BUILDS");
    return required != nullptr && *required != '\0' && std::string_view(required) != "0";
}

ProgramResult runUnderWine(const std::filesystem::path& dir, std::vector<std::string> words) {
    const auto start = [&] { return runProgram("wine", dir, withArguments(words)); };
    // Wine says so, when it says anything, in words qmrank never prints.
    const auto notStarted = [](const ProgramResult& r) {
        const std::string said = "Application could not be started";
        return r.status == 1 && ((r.out.empty() && r.err.empty()) || r.out.starts_with(said) ||
                                 r.err.starts_with(said));
    };
    auto result = start();
    for (int again = 0; again < 3 && notStarted(result); ++again) {
        std::printf("wine could not start %s; starting it again\n", words.front().c_str());
        result = start();
    }
    return result;
}

int startQmrank(const std::filesystem::path& dir, int outFd, int errFd,
                const ProgramOptions& options) {
    const Launch launch(qmrankBinary(), dir, options);
    const pid_t pid = ::vfork();
    if (pid == 0) {
        execIn(launch, options, outFd, errFd);
    }
    return pid;
}

std::optional<ProgramOptions> unprivilegedRun() {
    if (::geteuid() != 0) {
        return ProgramOptions{}; // already unprivileged: file modes hold as they are
    }
    if (std::system("command -v setpriv >/dev/null 2>&1") != 0) {
        return std::nullopt;
    }
    ProgramOptions options;
    options.user = "65534"; // nobody
    return options;
}

bool chattr(const std::filesystem::path& file, const char* flag) {
    return std::system(
               ("chattr " + std::string(flag) + " '" + file.string() + "' 2>/dev/null").c_str()) ==
           0;
}

Snapshot snapshot(const std::filesystem::path& dir) {
    Snapshot files;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.is_regular_file()) {
            files.emplace_back(entry.path().filename().string(), readFile(entry.path()));
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

Snapshot completeRun(const world::World& world, const ProgramOptions& options) {
    TempDir dir;
    world.writeTo(dir.path());
    const auto result = runQmrankIn(dir.path(), options);
    EXPECT_EQ(result.status, 0) << result.out << result.err;
    return snapshot(dir.path());
}

} // namespace qm::test
