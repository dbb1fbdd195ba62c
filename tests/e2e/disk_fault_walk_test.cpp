// The file operations of a run with both pages, of a dry run with both
// pages and of the explanations, failed in turn on the real disk: the POSIX
// host in a game directory of its own, each faulted run in a child process
// so that each starts with a host that knows no file yet. Each ends with the
// code at a documented location, leaves no temporary file of a page, keeps
// each page the failure came before as it was, and leaves the game as the
// run had left it: a real run with exactly the record writes made before
// the failure, a view with nothing changed.
#include "host_errors.h"
#include "operation_text.h"
#include "platform/recording_host.h"
#include "program.h"
#include "replay.h"
#include "run/run_sequence.h"
#include "run/sites.h"
#include "site_lookup.h"
#include "test_world.h"
#include "views/dry_run.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace qm {
namespace {

using platform::Operation;

const PageRequest Pages = [] {
    PageRequest pages;
    pages.html = "page.html";
    pages.utf8 = "page.txt";
    return pages;
}();

enum class Mode { Run, DryRun, Explain };

struct Outcome {
    int status = -1;
    std::string message;
    std::vector<std::pair<int, std::string>> log; // each operation's kind and file
};

// Runs mode in dir in a child process, on the system's own host behind a
// recorder that makes the given fault.
Outcome inChild(const std::filesystem::path& dir, Mode mode,
                const std::optional<platform::Fault>& fault) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) {
        ADD_FAILURE() << "pipe failed";
        return {};
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeEnds[0]);
        if (::chdir(dir.c_str()) != 0) {
            ::_exit(120);
        }
        platform::RecordingHost recorder(platform::systemHost());
        recorder.fault = fault;
        const RunOutcome outcome =
            mode == Mode::Run
                ? runQmrank(recorder, nullptr, Pages)
                : dryRun(recorder, false, mode == Mode::DryRun ? Pages : PageRequest{}).outcome;
        std::string message = outcome.message; // one line, without its CR LF here
        if (message.ends_with("\r\n")) {
            message.resize(message.size() - 2);
        }
        std::string report = std::to_string(outcome.status) + "\n" + message + "\n";
        for (const auto& op : recorder.log) {
            report += std::to_string(static_cast<int>(op.kind)) + " " + op.file + "\n";
        }
        for (std::size_t at = 0; at < report.size();) {
            const ssize_t n = ::write(pipeEnds[1], report.data() + at, report.size() - at);
            if (n <= 0) {
                ::_exit(121);
            }
            at += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    std::string report;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;) {
        report.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child failed";
    Outcome outcome;
    std::istringstream lines(report);
    std::string line;
    std::getline(lines, line);
    outcome.status = line.empty() ? -1 : std::stoi(line);
    std::getline(lines, outcome.message);
    if (!outcome.message.empty()) {
        outcome.message += "\r\n";
    }
    while (std::getline(lines, line)) {
        const auto space = line.find(' ');
        outcome.log.emplace_back(std::stoi(line.substr(0, space)), line.substr(space + 1));
    }
    return outcome;
}

// The operations worth a run on the disk: the first of each kind and file
// between the same neighbours, so that every place the run can stop is met
// and the long runs of record reads are walked once (the in-memory walks
// fail every one).
std::vector<std::size_t> worthWalking(const std::vector<platform::LoggedOperation>& log) {
    std::set<std::string> seen;
    std::vector<std::size_t> chosen;
    const auto name = [&](std::size_t n) {
        return n < 1 || n > log.size()
                   ? std::string("-")
                   : std::to_string(static_cast<int>(log[n - 1].kind)) + log[n - 1].file;
    };
    for (std::size_t n = 1; n <= log.size(); ++n) {
        if (seen.insert(name(n - 1) + "/" + name(n) + "/" + name(n + 1)).second) {
            chosen.push_back(n);
        }
    }
    return chosen;
}

struct FaultKind {
    int hostError;
    int code;
    bool shortTransfer;
};

TEST(DiskFaultWalk, EveryKindOfOperationOfARunAndOfEachViewOnTheRealDisk) {
    const auto clean = test::gameWithLastWeeksPages();
    const FaultKind kinds[] = {
        {test::HostIoError, 162, false}, {test::HostDiskFull, 101, false}, {0, 0, true}};
    std::size_t faulted = 0;
    for (const auto& [what, mode] : {std::pair{"a run with both pages", Mode::Run},
                                     std::pair{"a dry run with both pages", Mode::DryRun},
                                     std::pair{"the explanations", Mode::Explain}}) {
        SCOPED_TRACE(what);
        // The reference, in memory, for the bytes the run writes and when.
        platform::MemoryHost referenceDisk;
        referenceDisk.files.insert(clean.begin(), clean.end());
        platform::RecordingHost reference(referenceDisk);
        if (mode == Mode::Run) {
            ASSERT_EQ(runQmrank(reference, nullptr, Pages).status, 0);
        } else {
            ASSERT_EQ(dryRun(reference, false, mode == Mode::DryRun ? Pages : PageRequest{})
                          .outcome.status,
                      0);
        }
        const auto& log = reference.log;
        {
            test::TempDir dir;
            for (const auto& [name, bytes] : clean) {
                test::writeBytes(dir / name, bytes);
            }
            const Outcome onDisk = inChild(dir.path(), mode, std::nullopt);
            ASSERT_EQ(onDisk.status, 0) << onDisk.message;
            ASSERT_EQ(onDisk.log.size(), log.size()) << "the disk saw other operations";
            for (std::size_t k = 0; k < log.size(); ++k) {
                ASSERT_EQ(onDisk.log[k], std::pair(static_cast<int>(log[k].kind), log[k].file));
            }
        }

        const auto chosen = worthWalking(log);
        for (std::size_t n = 1; n <= log.size(); ++n) {
            const auto& op = log[n - 1];
            const bool walkHere = std::find(chosen.begin(), chosen.end(), n) != chosen.end();
            for (const auto& kind : kinds) {
                const bool transfer = op.kind == Operation::ReadAt ||
                                      op.kind == Operation::WriteAt || op.kind == Operation::Write;
                if (!walkHere || (kind.shortTransfer && !transfer) ||
                    (kind.shortTransfer && mode != Mode::Run && op.kind != Operation::ReadAt)) {
                    continue;
                }
                platform::Fault fault{n, kind.hostError, std::nullopt};
                int code = kind.code;
                if (kind.shortTransfer) {
                    fault.shortBytes = op.kind == Operation::ReadAt ? 201 : 100;
                    code = op.kind == Operation::ReadAt ? 100 : 101;
                }
                SCOPED_TRACE("operation " + std::to_string(n) + " of " +
                             std::to_string(log.size()) + ": " + platform::operationText(op) +
                             ", code " + std::to_string(code));
                test::TempDir dir;
                for (const auto& [name, bytes] : clean) {
                    test::writeBytes(dir / name, bytes);
                }
                const Outcome got = inChild(dir.path(), mode, fault);
                ++faulted;

                // A view reads a whole file on after a short read; a file
                // the run never reads is no failure of the run's.
                const bool noFailure = mode != Mode::Run && op.kind == Operation::ReadAt &&
                                       (kind.shortTransfer || !test::readByTheRun(op.file));
                if (noFailure) {
                    EXPECT_EQ(got.status, 0) << got.message;
                } else {
                    ASSERT_EQ(got.status, code) << got.message;
                    ASSERT_EQ(got.message.size(), 33u) << got.message;
                    const std::string location = got.message.substr(21, 9);
                    const SiteEntry* site = test::siteAt(location);
                    ASSERT_NE(site, nullptr) << location;
                    EXPECT_EQ(site->operation, op.kind) << location;
                    EXPECT_EQ(site->file, test::fileInTable(op.file, Pages)) << location;
                }
                if (mode == Mode::Run) {
                    EXPECT_EQ(got.log.size(), n) << "an operation came after the failure";
                }

                for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
                    const auto name = entry.path().filename().string();
                    EXPECT_TRUE(clean.contains(name) ||
                                (mode == Mode::Run && name.starts_with("rankings.")))
                        << "left behind: " << name;
                }
                for (const auto& [name, bytes] : clean) {
                    const auto now = test::readFile(dir / name);
                    if (name == Pages.html || name == Pages.utf8) {
                        const bool replaced =
                            test::replacedBefore(log, name, noFailure ? log.size() + 1 : n);
                        EXPECT_EQ(now, replaced ? referenceDisk.files[name] : bytes) << name;
                    } else if (name == "PLAYER.QM" && mode == Mode::Run) {
                        EXPECT_EQ(now, test::writtenBefore(bytes, log, fault)) << name;
                    } else {
                        EXPECT_EQ(now, bytes) << name;
                    }
                }
                if (mode == Mode::Run && op.kind == Operation::Replace) {
                    for (const char* report : {"rankings.ans", "rankings.txt"}) {
                        EXPECT_EQ(test::readFile(dir / report), referenceDisk.files[report])
                            << report;
                    }
                }
            }
        }
    }
    std::printf("fault walk on the disk: %zu faulted runs and views\n", faulted);
}

// strace's arguments that run qmrank with arguments, failing the when-th
// call of name with error.
test::ProgramOptions underStrace(const std::string& name, const std::string& error,
                                 const std::string& when, const std::vector<std::string>& arguments,
                                 const std::string& trace = "/dev/null") {
    auto options =
        test::withArguments({"-f", "-qq", "-o", trace, "-e", "trace=" + name + ",openat", "-e",
                             "inject=" + name + ":error=" + error + ":when=" + when,
                             // the leak checker of a sanitizer build cannot run under ptrace
                             "-E", "ASAN_OPTIONS=detect_leaks=0", test::qmrankBinary().string()});
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    return options;
}

// How many write calls a run makes before the first of its page's: those
// before it opens the page's new file (the one open with O_EXCL).
std::size_t writesBeforeThePage(const std::filesystem::path& dir,
                                const std::vector<std::string>& arguments) {
    test::TempDir traced;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::filesystem::copy(entry.path(), traced / entry.path().filename().string());
    }
    const auto trace = traced / "trace";
    // A fault no run meets (the last write strace can count) makes strace
    // trace as in the walked runs.
    const auto result = test::runProgram(
        "strace", traced.path(), underStrace("write", "EIO", "65535", arguments, trace.string()));
    EXPECT_EQ(result.status, 0) << result.err;
    const auto traceBytes = test::readFile(trace);
    std::istringstream lines(std::string(traceBytes.begin(), traceBytes.end()));
    std::size_t writes = 0;
    for (std::string line; std::getline(lines, line);) {
        line.erase(0, line.find_first_not_of("0123456789 ")); // the process number
        if (line.starts_with("openat(") && line.find("O_EXCL") != std::string::npos) {
            return writes;
        }
        writes += line.starts_with("write(");
    }
    ADD_FAILURE() << "the page's new file was never opened";
    return 0;
}

// Inside a page's write on the disk, where no host operation ends: each
// step of the new file (its bytes, its mode, its sync, its rename) failed by
// strace, in a real run and a dry run. Each ends at the page's location and
// leaves no new file, the old page as it was and the game as a run without
// the page leaves it (a dry run: as it was).
TEST(DiskFaultWalk, AFailureInsideAPageWriteLeavesNothingBehind) {
    if (std::system("command -v strace >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "strace is not installed: no way to fail a page's system calls";
    }
    const auto world = world::demoWorld();
    test::TempDir reference;
    world.writeTo(reference.path());
    ASSERT_EQ(test::runQmrankIn(reference.path()).status, 0);
    const auto afterRun = test::snapshot(reference.path());
    const auto oldPage = test::bytesOf("last week's page");

    const struct {
        const char* what;
        const char* call;
        const char* error;
        const char* message;
    } steps[] = {
        {"its bytes on a full disk", "write", "ENOSPC", "Runtime error 101 at 0005:0008.\r\n"},
        {"its mode", "fchmod", "EIO", "Runtime error 162 at 0005:0008.\r\n"},
        {"its sync", "fsync", "EIO", "Runtime error 162 at 0005:0008.\r\n"},
        {"its rename", "renameat", "EIO", "Runtime error 162 at 0005:0008.\r\n"},
    };
    for (const bool dry : {false, true}) {
        std::vector<std::string> arguments = {"--html", "page.html"};
        if (dry) {
            arguments.insert(arguments.begin(), "--dry-run");
        }
        for (const auto& step : steps) {
            SCOPED_TRACE(std::string(dry ? "dry run, " : "run, ") + step.what);
            test::TempDir dir;
            world.writeTo(dir.path());
            test::writeBytes(dir / "page.html", oldPage);
            const auto before = test::snapshot(dir.path());
            const std::string when =
                std::string(step.call) == "write"
                    ? std::to_string(writesBeforeThePage(dir.path(), arguments) + 1)
                    : "1";
            const auto result = test::runProgram(
                "strace", dir.path(), underStrace(step.call, step.error, when, arguments));
            EXPECT_EQ(result.out, step.message) << result.err;
            EXPECT_EQ(result.status, std::stoi(std::string(step.message).substr(14, 3)));
            auto expected = dry ? before : afterRun;
            if (!dry) {
                expected.emplace_back("page.html", oldPage);
                std::sort(expected.begin(), expected.end());
            }
            EXPECT_TRUE(test::snapshot(dir.path()) == expected) << "a file differs";
            for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
                EXPECT_FALSE(entry.path().filename().string().starts_with(".qmrank"))
                    << "left behind: " << entry.path().filename();
            }
        }
    }
}

} // namespace
} // namespace qm
