// A game in use: another program (the game on another node, here the helper
// game-holder) has a game file open for writing or holds a record lock on
// it. The run writes nothing and says what holds the game; readers and a
// game at rest change nothing in the run; another qmrank is refused by the
// run lock, which holds until the last page is in place.
#include "expected_report.h"
#include "holder.h"
#include "program.h"
#include "test_world.h"

#include <cctype>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace qm {
namespace {

using Clock = std::chrono::steady_clock;

const std::string InUse = "Runtime error 005 at 0001:0009.\r\n";
const std::string Locked = "Runtime error 005 at 0001:0007.\r\n";

std::string openForWriting(const char* file, int pid) {
    return std::string(file) + " is open for writing in process " + std::to_string(pid) +
           " (game-holder)";
}

// where: the record a lock lies on, or that it lies past them.
std::string recordLock(const char* file, int pid, const char* where = "on record 9") {
    return std::string(file) + " has a lock " + where + " held by process " + std::to_string(pid) +
           " (game-holder)";
}

// The words after the failure message: of the run, or foreseen by a view;
// waited: after a wait that ran out.
std::string refusal(const std::string& holder, const std::string& speaker = "qmrank",
                    bool waited = false) {
    const bool view = speaker != "qmrank";
    return speaker + (view ? ": the run would stop" : ": stopped") +
           " because the game is in use by another program, before writing anything: " + holder +
           ".\n" + speaker + ": run qmrank when no caller is in the game, or with " +
           (waited ? "a longer --wait" : "--wait SECONDS") + ".\n";
}

std::string firstLine(const std::string& text) {
    const auto end = text.find('\n');
    return end == std::string::npos ? text : text.substr(0, end + 1);
}

const std::string AnotherQmrank = "another qmrank is at work on this game";

// A run and a dry run in dir are each refused by the lock on the run lock's
// byte (another qmrank's unless words say whose), and neither takes that for
// a game in use.
void expectRefusedByTheRunLock(const std::filesystem::path& dir,
                               const std::string& words = AnotherQmrank) {
    for (const char* view : {"", "--dry-run"}) {
        SCOPED_TRACE(*view ? view : "the run");
        const auto run =
            test::runQmrankIn(dir, test::withArguments(*view ? std::vector<std::string>{view}
                                                             : std::vector<std::string>{}));
        EXPECT_EQ(run.status, 5);
        EXPECT_EQ(run.out, Locked);
        EXPECT_NE(run.err.find(words), std::string::npos) << run.err;
        EXPECT_EQ(
            run.err.find(words == AnotherQmrank ? "a program other than qmrank" : AnotherQmrank),
            std::string::npos)
            << run.err;
        EXPECT_EQ(run.err.find("the game is in use"), std::string::npos) << run.err;
    }
}

struct HeldCase {
    const char* what;
    const char* mode; // game-holder's
    const char* file; // held, as it is named in the directory and in the line
    bool refused;     // at 0001:0009
    // Where the words say a lock lies ("on record 9"); none: the words of an
    // open for writing.
    const char* lock = nullptr;
};

// The file's name as the game names it: a DOS copy has it in lower case.
std::string standardName(std::string name) {
    for (char& c : name) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return name;
}

TEST(GameInUse, EachHolderIsRefusedOrLetBeAndTheDryRunSaysTheSame) {
    const HeldCase cases[] = {
        {"PLAYER.QM open for writing", "write", "PLAYER.QM", true},
        {"SECTOR.QM open for writing", "write", "SECTOR.QM", true},
        {"PORT.QM open for writing", "write", "PORT.QM", true},
        {"player.qm (a DOS copy) open for writing", "write", "player.qm", true},
        {"an OFD lock on record 9 of PLAYER.QM", "ofd-record", "PLAYER.QM", true, "on record 9"},
        {"a POSIX lock on record 9 of PLAYER.QM", "posix-record", "PLAYER.QM", true, "on record 9"},
        {"an OFD lock on record 9 of SECTOR.QM", "ofd-record", "SECTOR.QM", true, "on record 9"},
        {"an OFD lock on record 9 of sector.qm (a DOS copy)", "ofd-record", "sector.qm", true,
         "on record 9"},
        {"an OFD lock on record 200 of the 81 of PLAYER.QM", "ofd-past-records", "PLAYER.QM", true,
         "past the end of its records"},
        {"a POSIX lock on byte 2^62 of PORT.QM", "posix-far-byte", "PORT.QM", true,
         "past the end of its records"},
        {"a POSIX lock on the whole of PLAYER.QM", "posix-whole-file", "PLAYER.QM", true,
         "on the whole file"},
        {"an OFD lock on record 200 of the 1001 of SECTOR.QM", "ofd-past-records", "SECTOR.QM",
         true, "on record 200"},
        {"PLAYER.QM open for reading only", "read", "PLAYER.QM", false},
        {"SECTOR.QM open for reading only", "read", "SECTOR.QM", false},
    };
    const auto world = test::smallWorld();
    const auto complete = test::completeRun(world);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        world.writeTo(dir.path());
        if (standardName(c.file) != c.file) {
            std::filesystem::rename(dir / standardName(c.file), dir / c.file);
        }
        const auto before = test::snapshot(dir.path());
        const test::Holder holder(dir / c.file, c.mode);
        const auto dry = test::runQmrankIn(dir.path(), test::withArguments({"--dry-run"}));
        const auto real = test::runQmrankIn(dir.path());
        if (!c.refused) {
            EXPECT_EQ(real.status, 0);
            EXPECT_EQ(real.out, "");
            EXPECT_EQ(firstLine(real.err), test::progressText(1));
            EXPECT_EQ(dry.status, 0);
            EXPECT_EQ(firstLine(dry.err), test::progressText(1));
            EXPECT_EQ(test::snapshot(dir.path()), complete);
            continue;
        }
        const std::string holderWords = c.lock ? recordLock(c.file, holder.pid(), c.lock)
                                               : openForWriting(c.file, holder.pid());
        EXPECT_EQ(real.status, 5);
        EXPECT_EQ(real.out, InUse);
        EXPECT_EQ(real.err, refusal(holderWords));
        EXPECT_EQ(test::snapshot(dir.path()), before) << "a game in use was written";
        EXPECT_EQ(dry.status, real.status);
        EXPECT_EQ(dry.out, real.out);
        EXPECT_EQ(dry.err, refusal(holderWords, "qmrank --dry-run"));
    }
}

// While game-holder holds the run lock's byte in each of modes, the run
// and the dry run are refused by the run lock, and nothing is changed.
void expectRefusedWhileTheByteIsHeld(std::initializer_list<const char*> modes,
                                     const std::string& words = AnotherQmrank) {
    const auto world = test::smallWorld();
    for (const char* mode : modes) {
        SCOPED_TRACE(mode);
        test::TempDir dir;
        world.writeTo(dir.path());
        const auto before = test::snapshot(dir.path());
        const test::Holder holder(dir / "PLAYER.QM", mode);
        expectRefusedByTheRunLock(dir.path(), words);
        EXPECT_EQ(test::snapshot(dir.path()), before);
    }
}

TEST(GameInUse, AQmrankHoldingTheRunLockIsRefusedByTheLockNotAsTheGame) {
    // As the Windows build under Wine holds it (a classic POSIX lock), and as
    // the Linux build does (an open-file-description lock), on the same byte.
    expectRefusedWhileTheByteIsHeld({"posix-run-lock", "ofd-run-lock"});
}

// A read lock on the run lock's byte that is no view's share (a program
// other than qmrank took it) refuses the real run's lock, and so the dry
// run's too: the dry run foretells the refusal, and neither calls that
// program a qmrank.
TEST(GameInUse, AReaderOfTheRunLockSByteRefusesTheRunAndTheDryRunSaysSo) {
    expectRefusedWhileTheByteIsHeld({"posix-run-read", "ofd-run-read"},
                                    "a program other than qmrank holds a read lock on the byte "
                                    "of PLAYER.QM where qmrank takes its run lock");
}

// Views share the game: a dry run beside another view, held at its page,
// runs whole, while a real run beside it is refused by the run lock.
TEST(GameInUse, AViewBesideAViewRunsAndARunBesideItIsRefused) {
    const auto world = test::smallWorld();
    const auto complete = test::completeRun(world);
    const auto report = std::find_if(complete.begin(), complete.end(), [](const auto& file) {
                            return file.first == "rankings.txt";
                        })->second;
    const auto expectBeside = [&](const std::filesystem::path& dir) {
        const auto dry = test::runQmrankIn(dir, test::withArguments({"--dry-run"}));
        EXPECT_EQ(dry.status, 0) << dry.err;
        EXPECT_EQ(dry.out, std::string(report.begin(), report.end()));
        EXPECT_EQ(firstLine(dry.err), test::progressText(1));
        const auto real = test::runQmrankIn(dir);
        EXPECT_EQ(real.status, 5);
        EXPECT_EQ(real.out, Locked);
    };
    {
        SCOPED_TRACE("a dry run held at its page");
        test::TempDir dir;
        world.writeTo(dir.path());
        test::RunHeldAtItsPage view(dir.path(), {}, {test::qmrankBinary(), "--dry-run"});
        ASSERT_TRUE(view.held()) << "the dry run was not held at its page";
        expectBeside(dir.path());
        EXPECT_EQ(view.release(), 0);
    }
    SCOPED_TRACE("a view's share as game-holder takes it");
    test::TempDir dir;
    world.writeTo(dir.path());
    const test::Holder view(dir / "PLAYER.QM", "ofd-run-share");
    expectBeside(dir.path());
}

TEST(GameInUse, AViewBesideTheGameHidesNothing) {
    // A view's share of the run lock is no run: the game is still looked at.
    const auto world = test::smallWorld();
    test::TempDir dir;
    world.writeTo(dir.path());
    const auto before = test::snapshot(dir.path());
    const test::Holder view(dir / "PLAYER.QM", "ofd-run-share");
    for (const char* mode : {"write", "ofd-record"}) {
        SCOPED_TRACE(mode);
        const test::Holder game(dir / "SECTOR.QM", mode);
        const std::string words = std::string(mode) == "write"
                                      ? openForWriting("SECTOR.QM", game.pid())
                                      : recordLock("SECTOR.QM", game.pid());
        const auto dry = test::runQmrankIn(dir.path(), test::withArguments({"--dry-run"}));
        EXPECT_EQ(dry.status, 5);
        EXPECT_EQ(dry.out, InUse);
        EXPECT_EQ(dry.err, refusal(words, "qmrank --dry-run"));
        const auto real = test::runQmrankIn(dir.path());
        EXPECT_EQ(real.status, 5);
        EXPECT_EQ(real.out, InUse);
        EXPECT_EQ(real.err, refusal(words));
    }
    EXPECT_EQ(test::snapshot(dir.path()), before);
}

// qmrank started with a game file open for writing (3>>PLAYER.QM) holds the
// game itself: a writer the game may be using, so it is refused, at once
// even with a wait, in words that say whose descriptor it is; so too when
// the program that started it keeps the descriptor as well.
TEST(GameInUse, ADescriptorQmrankWasStartedWithIsItsOwnAndSaidSo) {
    // How the shell starts qmrank, after saying its process.
    const char* own = "echo $$; exec \"$0\" \"$@\" 3>>PLAYER.QM";
    const char* kept = "exec 3<>PLAYER.QM; sh -c 'echo $$; exec \"$0\" \"$@\"' \"$0\" \"$@\"";
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {own, {"--quiet"}},
        {own, {"--wait", "3"}},
        {own, {"--dry-run"}},
        {kept, {"--wait", "3"}},
        {kept, {"--dry-run", "--wait", "3"}},
    };
    const auto world = test::smallWorld();
    test::TempDir dir;
    world.writeTo(dir.path());
    const auto before = test::snapshot(dir.path());
    for (const auto& [how, arguments] : cases) {
        SCOPED_TRACE(std::string(how) + " " + arguments.front());
        std::vector<std::string> shell = {"-c", how, test::qmrankBinary().string()};
        shell.insert(shell.end(), arguments.begin(), arguments.end());
        const auto start = Clock::now();
        const auto run = test::runProgram("/bin/sh", dir.path(), test::withArguments(shell));
        EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 2.0)
            << "no wait sets it free";
        const auto pidEnd = run.out.find('\n');
        ASSERT_NE(pidEnd, std::string::npos) << run.out;
        const std::string pid = run.out.substr(0, pidEnd);
        const std::string speaker =
            arguments.front() == "--dry-run" ? "qmrank --dry-run" : "qmrank";
        EXPECT_EQ(run.status, 5);
        EXPECT_EQ(run.out.substr(pidEnd + 1), InUse);
        EXPECT_EQ(run.err,
                  speaker + (speaker == "qmrank" ? ": stopped" : ": the run would stop") +
                      " because the game is in use, before writing anything: PLAYER.QM is open "
                      "for writing in this qmrank (process " +
                      pid + "), through a descriptor it was started with.\n" + speaker +
                      ": start qmrank without that descriptor: no redirection onto a game file "
                      "(such as 3>>PLAYER.QM) in its command, and no game file left open by "
                      "the program that starts it.\n");
    }
    EXPECT_EQ(test::snapshot(dir.path()), before);
}

// This qmrank's own descriptor on one game file is found though another
// program holds a file looked at before it: the run is refused at once,
// as no wait frees its own.
TEST(GameInUse, ItsOwnDescriptorIsFoundBehindAnotherHolder) {
    const auto world = test::smallWorld();
    test::TempDir dir;
    world.writeTo(dir.path());
    const auto before = test::snapshot(dir.path());
    const test::Holder holder(dir / "PLAYER.QM", "write");
    const auto start = Clock::now();
    const auto run =
        test::runProgram("/bin/sh", dir.path(),
                         test::withArguments({"-c", "echo $$; exec \"$0\" \"$@\" 3>>SECTOR.QM",
                                              test::qmrankBinary().string(), "--wait", "3"}));
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - start).count(), 2.0)
        << "no wait sets it free";
    const auto pidEnd = run.out.find('\n');
    ASSERT_NE(pidEnd, std::string::npos) << run.out;
    EXPECT_EQ(run.status, 5);
    EXPECT_NE(run.err.find("before writing anything: SECTOR.QM is open for writing in this "
                           "qmrank (process " +
                           run.out.substr(0, pidEnd) +
                           "), through a descriptor it was started with.\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(test::snapshot(dir.path()), before);
}

// An ordinary user's qmrank on its own game cannot see root's descriptors,
// but the kernel still refuses its read lease while root has a file open
// for writing, and a record lock is seen whoever holds it.
TEST(GameInUse, AHolderTheSystemHidesIsStillSeenAndSaidSo) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root, to hold the game where an ordinary user cannot look";
    }
    const auto nobody = test::unprivilegedRun();
    if (!nobody) {
        GTEST_SKIP() << "no setpriv: cannot run qmrank as another user";
    }
    const auto world = test::smallWorld();
    test::TempDir dir;
    world.writeTo(dir.path());
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        ASSERT_EQ(::chown(entry.path().c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(::chown(dir.path().c_str(), 65534, 65534), 0);
    const auto before = test::snapshot(dir.path());
    const std::pair<const char*, std::string> cases[] = {
        {"write", "PLAYER.QM is open for writing in a process that this system does not show "
                  "(another user's)"},
        {"ofd-record", "PLAYER.QM has a lock on record 9 held by a process that this system "
                       "does not show"},
    };
    for (const auto& [mode, words] : cases) {
        SCOPED_TRACE(mode);
        const test::Holder holder(dir / "PLAYER.QM", mode);
        const auto run = test::runQmrankIn(dir.path(), *nobody);
        EXPECT_EQ(run.status, 5);
        EXPECT_EQ(run.out, InUse);
        EXPECT_EQ(run.err, refusal(words));
    }
    EXPECT_EQ(test::snapshot(dir.path()), before);
    EXPECT_EQ(test::runQmrankIn(dir.path(), *nobody).status, 0) << "nobody's own game at rest";
}

TEST(GameInUse, AnotherQmrankWritingItsPageStillHoldsTheRunLock) {
    const auto world = test::smallWorld();
    test::TempDir dir;
    world.writeTo(dir.path());
    const auto complete = test::completeRun(world);
    const auto report = std::find_if(complete.begin(), complete.end(), [](const auto& file) {
                            return file.first == "rankings.txt";
                        })->second;
    test::RunHeldAtItsPage first(dir.path(), report, {test::qmrankBinary()});
    ASSERT_TRUE(first.held()) << "the run was not held at its page";
    const auto during = test::snapshot(dir.path());
    expectRefusedByTheRunLock(dir.path());
    EXPECT_EQ(test::snapshot(dir.path()), during);
    EXPECT_EQ(first.release(), 0);
    EXPECT_EQ(test::snapshot(dir.path()), complete);
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Each of runs at once, each on a thread of its own: the waits of a test
// take the time of one wait, not of all of them.
template <typename Run> std::vector<test::ProgramResult> alongside(std::vector<Run> runs) {
    std::vector<std::future<test::ProgramResult>> running;
    for (auto& run : runs) {
        running.push_back(std::async(std::launch::async, std::move(run)));
    }
    std::vector<test::ProgramResult> results;
    for (auto& result : running) {
        results.push_back(result.get());
    }
    return results;
}

struct WaitCase {
    const char* what;
    const char* view; // empty: the run
    const char* file; // held, as it is named in the directory and in the lines
    // --quiet: the lines of the wait are left out with the progress lines.
    bool quiet = false;
};

// The half-second looks, and when the holder is named, are the unit tests'
// (a clock of their own); here the real wait sees the holder let go, and
// the run goes on before its time is out, which the words and the status
// show.
TEST(GameInUse, WaitRunsOnceTheHolderLetsGo) {
    const WaitCase cases[] = {
        {"the run", "", "PLAYER.QM"},
        {"the dry run", "--dry-run", "PLAYER.QM"},
        {"the run on player.qm (a DOS copy)", "", "player.qm"},
        {"the run with --quiet", "", "PLAYER.QM", true},
    };
    const auto world = test::smallWorld();
    const auto complete = test::completeRun(world);
    std::vector<std::unique_ptr<test::TempDir>> dirs;
    std::vector<std::unique_ptr<test::Holder>> holders;
    std::vector<std::function<test::ProgramResult()>> runs;
    for (const auto& c : cases) {
        auto& dir = *dirs.emplace_back(std::make_unique<test::TempDir>());
        world.writeTo(dir.path());
        if (standardName(c.file) != c.file) {
            std::filesystem::rename(dir / standardName(c.file), dir / c.file);
        }
        auto& holder = *holders.emplace_back(std::make_unique<test::Holder>(dir / c.file, "write"));
        std::vector<std::string> command = {test::qmrankBinary(), "--wait", "3"};
        if (*c.view != 0) {
            command.insert(command.begin() + 1, c.view);
        }
        if (c.quiet) {
            command.push_back("--quiet");
        }
        runs.push_back([command, &dir, &holder, quiet = c.quiet] {
            return test::runLettingGoWhileItWaits(command, dir.path(), holder, quiet);
        });
    }
    const auto results = alongside(std::move(runs));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const auto& run = results[i];
        SCOPED_TRACE(c.what);
        const bool view = *c.view != 0;
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out.empty(), !view);
        // The dry run's lines begin as its other words do.
        const std::string speaker = view ? "qmrank --dry-run" : "qmrank";
        if (c.quiet) {
            EXPECT_EQ(run.err, "");
        } else {
            EXPECT_TRUE(run.err.starts_with(
                speaker + ": " + openForWriting(c.file, holders[i]->pid()) +
                ": the game is in use; waiting up to 3 seconds for it to be free\r\n" + speaker +
                ": the game is no longer in use; the run goes on\r\n" + test::progressText(1)))
                << run.err;
        }
        if (!view && standardName(c.file) == c.file) {
            EXPECT_EQ(test::snapshot(dirs[i]->path()), complete);
        }
    }
}

// A real wait of a second, which is the behaviour: the run, the dry run and
// a quiet run wait side by side for as long as they were told, then give up.
TEST(GameInUse, WaitRefusesAfterItsTimeWhenTheHolderStays) {
    const auto world = test::smallWorld();
    test::TempDir dir;
    world.writeTo(dir.path());
    const auto before = test::snapshot(dir.path());
    const test::Holder holder(dir / "PLAYER.QM", "ofd-record");
    const std::string words = recordLock("PLAYER.QM", holder.pid());
    const auto waiting = [&](const std::string& speaker) {
        return speaker + ": " + words +
               ": the game is in use; waiting up to 1 second for it to be free\r\n";
    };
    const std::string still = words + ", still after 1 second of waiting";
    const std::vector<std::string> arguments[] = {
        {"--wait", "1"}, {"--dry-run", "--wait", "1"}, {"--quiet", "--wait", "1"}};
    std::vector<std::function<test::ProgramResult()>> runs;
    std::vector<double> waited(std::size(arguments));
    for (std::size_t i = 0; i < std::size(arguments); ++i) {
        runs.push_back([&, i] {
            const auto start = Clock::now();
            auto run = test::runQmrankIn(dir.path(), test::withArguments(arguments[i]));
            waited[i] = secondsSince(start);
            return run;
        });
    }
    const auto results = alongside(std::move(runs));
    const auto& real = results[0];
    EXPECT_EQ(real.status, 5);
    EXPECT_EQ(real.out, InUse);
    EXPECT_EQ(real.err, waiting("qmrank") + refusal(still, "qmrank", true));

    const auto& dry = results[1];
    EXPECT_EQ(dry.status, real.status);
    EXPECT_EQ(dry.out, real.out);
    EXPECT_EQ(dry.err, waiting("qmrank --dry-run") + refusal(still, "qmrank --dry-run", true));

    // --quiet leaves out the line of the wait; the refusal's words stay.
    const auto& quiet = results[2];
    EXPECT_EQ(quiet.status, 5);
    EXPECT_EQ(quiet.out, InUse);
    EXPECT_EQ(quiet.err, refusal(still, "qmrank", true));
    for (const double seconds : waited) {
        EXPECT_GE(seconds, 1.0) << "gave up before its time";
        EXPECT_LT(seconds, 3.0) << "waited on after its time";
    }
    EXPECT_EQ(test::snapshot(dir.path()), before);
}

bool haveStrace() {
    return std::system("command -v strace >/dev/null 2>&1") == 0;
}

// A wait names the holder when it starts and when it runs out, and only
// asks between: the process table is read once, however many processes the
// machine runs, and the holder named is asked first at the end.
TEST(GameInUse, AWaitReadsTheProcessTableOnce) {
    if (!haveStrace()) {
        GTEST_SKIP() << "strace is not installed: no way to count the reads of /proc";
    }
    const auto world = test::smallWorld();
    const char* modes[] = {"write", "ofd-record"};
    test::TempDir traces;
    std::vector<std::unique_ptr<test::TempDir>> dirs;
    std::vector<std::unique_ptr<test::Holder>> holders;
    std::vector<std::function<test::ProgramResult()>> runs;
    for (const char* mode : modes) {
        auto& dir = *dirs.emplace_back(std::make_unique<test::TempDir>());
        world.writeTo(dir.path());
        holders.push_back(std::make_unique<test::Holder>(dir / "PLAYER.QM", mode));
        const std::vector<std::string> arguments = {"-f",
                                                    "-qq",
                                                    "-o",
                                                    (traces / mode).string(),
                                                    "-e",
                                                    "trace=openat",
                                                    "-E",
                                                    "ASAN_OPTIONS=detect_leaks=0",
                                                    test::qmrankBinary().string(),
                                                    "--wait",
                                                    "1"};
        runs.push_back([&dir, arguments] {
            return test::runProgram("strace", dir.path(), test::withArguments(arguments));
        });
    }
    const auto results = alongside(std::move(runs));
    for (std::size_t i = 0; i < std::size(modes); ++i) {
        SCOPED_TRACE(modes[i]);
        EXPECT_EQ(results[i].status, 5) << results[i].err;
        const std::string pid = std::to_string(holders[i]->pid());
        EXPECT_NE(results[i].err.find("process " + pid + " (game-holder), still after 1 second"),
                  std::string::npos)
            << results[i].err;
        int processTable = 0, holderAsked = 0;
        std::ifstream trace(traces / modes[i]);
        for (std::string line; std::getline(trace, line);) {
            processTable += line.find("openat(AT_FDCWD, \"/proc\", ") != std::string::npos;
            holderAsked += line.find("\"/proc/" + pid + "/fd\"") != std::string::npos;
        }
        EXPECT_EQ(processTable, 1);
        EXPECT_EQ(holderAsked, 2) << "the holder found, and asked again at the end";
    }
}

// qmrank under strace, tracing the calls of trace (how: more of strace's
// options, an injection).
test::ProgramResult straced(const std::filesystem::path& dir, const std::filesystem::path& log,
                            const char* trace, const std::vector<std::string>& how,
                            const std::vector<std::string>& arguments,
                            test::ProgramOptions options = {},
                            const std::filesystem::path& binary = test::qmrankBinary()) {
    std::vector<std::string> command{"-qq", "-o", log.string(), "-e",
                                     std::string("trace=") + trace};
    command.insert(command.end(), how.begin(), how.end());
    command.insert(command.end(), {"-E", "ASAN_OPTIONS=detect_leaks=0", binary.string()});
    command.insert(command.end(), arguments.begin(), arguments.end());
    options.arguments = command;
    return test::runProgram("strace", dir, options);
}

// The places, among the fcntl calls of an strace log, of those that take a
// read lease.
std::vector<int> leaseCalls(const std::filesystem::path& log) {
    std::vector<int> calls;
    std::ifstream trace(log);
    int call = 0;
    for (std::string line; std::getline(trace, line);) {
        if (line.starts_with("fcntl(")) {
            ++call;
            if (line.find("F_SETLEASE, F_RDLCK") != std::string::npos) {
                calls.push_back(call);
            }
        }
    }
    return calls;
}

// A holder that lets go while the look that found it names it: the look
// asks the file again rather than blame a process it cannot show, and
// names the holder it finds, of the file it is found on, or runs. strace
// holds the look in the lease's call for three seconds, and the holder
// lets go in the midst of them: at the end of a wait (the lease that the
// last look takes first), and at the start (the lease of SECTOR.QM in the
// first look).
TEST(GameInUse, AHolderThatLetsGoWhileItIsNamedIsNotBlamedAsUnseen) {
    if (!haveStrace()) {
        GTEST_SKIP() << "strace is not installed: no way to hold the look while the holder goes";
    }
    const auto world = test::smallWorld();
    const auto complete = test::completeRun(world);
    const std::vector<std::string> wait1 = {"--wait", "1"};
    // The lease calls of a wait that runs out, and of a run on a game at rest.
    int lastLookLease = 0, sectorLease = 0;
    {
        test::TempDir held;
        world.writeTo(held.path());
        const test::Holder holder(held / "PLAYER.QM", "write");
        ASSERT_EQ(straced(held.path(), held / "trace", "fcntl", {}, wait1).status, 5);
        const auto calls = leaseCalls(held / "trace");
        ASSERT_FALSE(calls.empty());
        lastLookLease = calls.back();
        test::TempDir rest;
        world.writeTo(rest.path());
        ASSERT_EQ(straced(rest.path(), rest / "trace", "fcntl", {}, {}).status, 0);
        const auto atRest = leaseCalls(rest / "trace");
        ASSERT_GE(atRest.size(), 2u);
        sectorLease = atRest[1];
    }
    struct Case {
        const char* what;
        const char* goes;  // the holder that lets go
        const char* stays; // another that stays, if any
        int leaseCall;     // the look held in it
        double letGoAfter; // seconds after the start
        std::vector<std::string> arguments;
    };
    const Case cases[] = {
        {"the end of a wait, the game then free", "PLAYER.QM", nullptr, lastLookLease, 2.3, wait1},
        {"the end of a wait, SECTOR.QM still held", "PLAYER.QM", "SECTOR.QM", lastLookLease, 2.3,
         wait1},
        {"the start of a wait", "SECTOR.QM", nullptr, sectorLease, 1.5, {"--wait", "5"}},
    };
    std::vector<std::unique_ptr<test::TempDir>> dirs;
    std::vector<std::unique_ptr<test::Holder>> goes, stays;
    std::vector<std::function<test::ProgramResult()>> runs;
    for (const auto& c : cases) {
        auto& dir = *dirs.emplace_back(std::make_unique<test::TempDir>());
        world.writeTo(dir.path());
        auto& holder = *goes.emplace_back(std::make_unique<test::Holder>(dir / c.goes, "write"));
        stays.push_back(c.stays ? std::make_unique<test::Holder>(dir / c.stays, "write") : nullptr);
        runs.push_back([&dir, &holder, &c] {
            auto running = std::async(std::launch::async, [&] {
                return straced(
                    dir.path(), "/dev/null", "fcntl",
                    {"-e", "inject=fcntl:delay_exit=3000000:when=" + std::to_string(c.leaseCall)},
                    c.arguments);
            });
            std::this_thread::sleep_for(std::chrono::duration<double>(c.letGoAfter));
            holder.letGo();
            return running.get();
        });
    }
    const auto results = alongside(std::move(runs));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        const auto& run = results[i];
        EXPECT_EQ(run.err.find("does not show"), std::string::npos) << run.err;
        if (i == 2) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(firstLine(run.err), test::progressText(1)) << "no wait: the game was free";
            EXPECT_EQ(test::snapshot(dirs[i]->path()), complete);
            continue;
        }
        const std::string waiting =
            "qmrank: " + openForWriting("PLAYER.QM", goes[i]->pid()) +
            ": the game is in use; waiting up to 1 second for it to be free\r\n";
        if (i == 0) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_TRUE(run.err.starts_with(waiting +
                                            "qmrank: the game is no longer in use; the run goes "
                                            "on\r\n" +
                                            test::progressText(1)))
                << run.err;
            EXPECT_EQ(test::snapshot(dirs[i]->path()), complete);
            continue;
        }
        EXPECT_EQ(run.status, 5);
        EXPECT_EQ(run.out, InUse);
        EXPECT_EQ(run.err, waiting + refusal(openForWriting("SECTOR.QM", stays[i]->pid()) +
                                                 ", still after 1 second of waiting",
                                             "qmrank", true));
    }
}

// A user who may write the game but does not own it is refused the lease,
// so only the process table tells who has a file open for writing: it is
// read as the wait starts, for each file until the holder is found, and
// then only the holder is asked, however long the wait.
TEST(GameInUse, AWaitOnAGameOfAnotherOwnerReadsTheProcessTableOnlyAsItStarts) {
    if (::geteuid() != 0 || !haveStrace()) {
        GTEST_SKIP() << "needs root and strace: the game owned by root, held and run as nobody";
    }
    const auto nobody = test::unprivilegedRun();
    if (!nobody) {
        GTEST_SKIP() << "no setpriv: cannot run qmrank as another user";
    }
    const auto world = test::smallWorld();
    test::TempDir dir;
    world.writeTo(dir.path());
    ::chmod(dir.path().c_str(), 0777);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        ASSERT_EQ(::chmod(entry.path().c_str(), 0666), 0);
    }
    const auto before = test::snapshot(dir.path());
    test::TempDir traces;
    ::chmod(traces.path().c_str(), 0777);
    // strace, run as nobody, looks the program up itself: a copy nobody can
    // reach, as the build tree may be in a directory only root may enter.
    const auto binary = traces / "qmrank";
    std::filesystem::copy_file(test::qmrankBinary(), binary);
    const test::Holder holder({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                               test::gameHolderBinary().string()},
                              dir / "SECTOR.QM", "write");
    const auto run =
        straced(dir.path(), traces / "trace", "openat", {"-f"}, {"--wait", "3"}, *nobody, binary);
    EXPECT_EQ(run.status, 5) << run.err;
    EXPECT_NE(run.err.find("SECTOR.QM is open for writing in process " +
                           std::to_string(holder.pid()) + " (game-holder), still after 3 seconds"),
              std::string::npos)
        << run.err;
    int processTable = 0;
    std::ifstream trace(traces / "trace");
    for (std::string line; std::getline(trace, line);) {
        processTable += line.find("openat(AT_FDCWD, \"/proc\", ") != std::string::npos;
    }
    EXPECT_EQ(processTable, 2) << "PLAYER.QM's and SECTOR.QM's, as the wait starts";
    EXPECT_EQ(test::snapshot(dir.path()), before);
}

// Whether process pid sleeps in a pause (the wait between its looks), by
// the system call /proc shows it in.
bool pausing(int pid) {
    std::ifstream call("/proc/" + std::to_string(pid) + "/syscall");
    long number = -1;
    call >> number;
#ifdef SYS_nanosleep
    if (number == SYS_nanosleep) {
        return true;
    }
#endif
    return number == SYS_clock_nanosleep;
}

TEST(GameInUse, ABreakWhileWaitingEndsWith255AndNothingWritten) {
    const auto world = test::smallWorld();
    const std::pair<int, std::vector<std::string>> breaks[] = {
        {SIGINT, {"--wait", "20"}},
        {SIGTERM, {"--wait", "20"}},
        {SIGINT, {"--dry-run", "--wait", "20"}},
    };
    for (const auto& [signal, arguments] : breaks) {
        SCOPED_TRACE(std::string(strsignal(signal)) + " " + arguments.front());
        test::TempDir dir;
        world.writeTo(dir.path());
        const auto before = test::snapshot(dir.path());
        const test::Holder holder(dir / "PLAYER.QM", "write");
        int out[2], err[2];
        ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
        ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
        const int pid =
            test::startQmrank(dir.path(), out[1], err[1], test::withArguments(arguments));
        ::close(out[1]);
        ::close(err[1]);
        std::string said;
        char buffer[512];
        while (said.find("waiting up to 20 seconds") == std::string::npos) {
            const ssize_t n = ::read(err[0], buffer, sizeof buffer);
            ASSERT_GT(n, 0) << said;
            said.append(buffer, static_cast<std::size_t>(n));
        }
        // The break comes while it pauses between looks.
        const auto until = Clock::now() + std::chrono::seconds(10);
        while (!pausing(pid) && Clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(pausing(pid)) << "qmrank did not pause between its looks";
        ::kill(pid, signal);
        bool killed = false;
        EXPECT_EQ(test::waitFor(pid, &killed), 255);
        EXPECT_FALSE(killed);
        EXPECT_EQ(::read(out[0], buffer, sizeof buffer), 0) << "a message was printed";
        for (ssize_t n; (n = ::read(err[0], buffer, sizeof buffer)) > 0;) {
            said.append(buffer, static_cast<std::size_t>(n));
        }
        const std::string speaker =
            arguments.front() == "--dry-run" ? "qmrank --dry-run" : "qmrank";
        EXPECT_TRUE(said.ends_with("for it to be free\r\n" + speaker +
                                   ": the wait was broken off; nothing was written\r\n"))
            << said;
        ::close(out[0]);
        ::close(err[0]);
        EXPECT_EQ(test::snapshot(dir.path()), before);
    }
}

TEST(GameInUse, TheExplanationsSayTheGameIsInUseNowAndStillExplain) {
    const auto world = test::smallWorld();
    test::TempDir dir;
    world.writeTo(dir.path());
    const auto atRest = test::runQmrankIn(dir.path(), test::withArguments({"--explain"}));
    ASSERT_EQ(atRest.status, 0);
    EXPECT_EQ(atRest.err, "");
    const test::Holder holder(dir / "PLAYER.QM", "write");
    const auto inUse = test::runQmrankIn(dir.path(), test::withArguments({"--explain"}));
    EXPECT_EQ(inUse.status, 0);
    EXPECT_EQ(inUse.out, atRest.out);
    EXPECT_EQ(inUse.err, "qmrank --explain: the game is in use now: " +
                             openForWriting("PLAYER.QM", holder.pid()) +
                             "; a run now would be refused (status 5 at 0001:0009).\n");
}

// A holder that calls itself qmrank but holds no run lock is the game: only
// the run lock makes another run.
TEST(GameInUse, AHolderNamedQmrankWithoutTheRunLockIsTheGame) {
    const auto world = test::smallWorld();
    test::TempDir dir;
    world.writeTo(dir.path());
    const auto before = test::snapshot(dir.path());
    const test::Holder holder(dir / "PLAYER.QM", "write-as-qmrank");
    const std::string words =
        "PLAYER.QM is open for writing in process " + std::to_string(holder.pid()) + " (qmrank)";
    const auto real = test::runQmrankIn(dir.path());
    EXPECT_EQ(real.status, 5);
    EXPECT_EQ(real.out, InUse);
    EXPECT_EQ(real.err, refusal(words));
    const auto dry = test::runQmrankIn(dir.path(), test::withArguments({"--dry-run"}));
    EXPECT_EQ(dry.status, 5);
    EXPECT_EQ(dry.out, InUse);
    EXPECT_EQ(dry.err, refusal(words, "qmrank --dry-run"));
    EXPECT_EQ(test::snapshot(dir.path()), before);
}

// A holder's name is its own choice: shown with its controls as text, on
// standard error and in the JSON view alike, it forges no line and moves
// no terminal.
TEST(GameInUse, AHolderSNameIsShownWithItsControlsAsText) {
    const auto world = test::smallWorld();
    test::TempDir dir;
    world.writeTo(dir.path());
    const test::Holder holder(dir / "PLAYER.QM", "write-as-forger");
    const std::string words = "PLAYER.QM is open for writing in process " +
                              std::to_string(holder.pid()) + " (\\e]0;pwn\\x07\\nqmrank)";
    const auto real = test::runQmrankIn(dir.path());
    EXPECT_EQ(real.status, 5);
    EXPECT_EQ(real.err, refusal(words));
    const auto json = test::runQmrankIn(dir.path(), test::withArguments({"--dry-run", "--json"}));
    EXPECT_EQ(json.status, 5);
    std::string inJson;
    for (const char c : words) {
        inJson += c == '\\' ? std::string("\\\\") : std::string(1, c);
    }
    EXPECT_NE(json.out.find("\"words\": \"The run would stop because the game is in use by "
                            "another program, before writing anything: " +
                            inJson + ". "),
              std::string::npos)
        << json.out;
}

// A writer outside the PID namespace qmrank runs in is shown by no process
// table qmrank can read: root sees every user's processes, so it is no
// other user's; an ordinary user (in a user namespace of its own) cannot
// tell which of the two it is, and says so.
TEST(GameInUse, AWriterOutsideThePidNamespaceIsNotCalledAnotherUsers) {
    if (::geteuid() != 0 ||
        std::system("unshare --pid --fork --mount-proc true >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "needs root, and unshare to run qmrank in a PID namespace of its own";
    }
    const auto nobody = test::unprivilegedRun();
    const std::string unseen = "PLAYER.QM is open for writing in a process that this system does "
                               "not show ";
    struct NamespaceCase {
        const char* what;
        std::vector<std::string> unshare;
        std::optional<test::ProgramOptions> as;
        std::string words;
    };
    const NamespaceCase cases[] = {
        {"root",
         {"--pid", "--fork", "--mount-proc"},
         test::ProgramOptions{},
         unseen + "(one outside this PID namespace)"},
        {"nobody, in a user namespace",
         {"--user", "--pid", "--fork", "--mount-proc"},
         nobody,
         unseen + "(another user's, or one outside this PID namespace)"},
    };
    const auto world = test::smallWorld();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.as) {
            GTEST_SKIP() << "no setpriv: cannot run qmrank as another user";
        }
        test::TempDir dir;
        world.writeTo(dir.path());
        // The game is nobody's own, so that nobody's lease sees the writer.
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            ASSERT_EQ(::chown(entry.path().c_str(), 65534, 65534), 0);
        }
        ASSERT_EQ(::chown(dir.path().c_str(), 65534, 65534), 0);
        const auto before = test::snapshot(dir.path());
        const test::Holder holder(dir / "PLAYER.QM", "write");
        auto options = *c.as;
        options.arguments = c.unshare;
        options.arguments.push_back(test::qmrankBinary().string());
        const auto run = test::runProgram("unshare", dir.path(), options);
        if (run.status != 5 && run.err.starts_with("unshare:")) {
            GTEST_SKIP() << "unshare refused: " << run.err;
        }
        EXPECT_EQ(run.status, 5);
        EXPECT_EQ(run.out, InUse);
        EXPECT_EQ(run.err, refusal(c.words));
        EXPECT_EQ(test::snapshot(dir.path()), before);
    }
}

// Whether the kernel shows a lease on the file with inode ino.
bool leaseHeldOn(ino_t ino) {
    std::ifstream locks("/proc/locks");
    const std::string inode = ":" + std::to_string(ino) + " ";
    for (std::string line; std::getline(locks, line);) {
        if (line.find("LEASE") != std::string::npos && line.find(inode) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// The game opens the player file for writing while the run's look holds its
// lease: the run is neither ended by the lease's break signal nor does it
// hold the game up; it is refused as in use. strace holds the lease long
// enough (it delays the return of the call that took it).
TEST(GameInUse, AWriterThatBreaksTheLookSLeaseIsTheGameInUse) {
    if (!haveStrace()) {
        GTEST_SKIP() << "strace is not installed: no way to hold the lease while the game opens";
    }
    const auto world = test::smallWorld();
    const auto strace = [](const std::filesystem::path& dir, const std::filesystem::path& trace,
                           std::vector<std::string> how) {
        std::vector<std::string> arguments{"-qq", "-o", trace.string(), "-e", "trace=fcntl"};
        arguments.insert(arguments.end(), how.begin(), how.end());
        arguments.insert(arguments.end(),
                         {"-E", "ASAN_OPTIONS=detect_leaks=0", test::qmrankBinary().string()});
        return test::runProgram("strace", dir, test::withArguments(arguments));
    };
    // Which fcntl call takes the lease, from a run of the game at rest.
    int leaseCall = 0;
    {
        test::TempDir rest;
        world.writeTo(rest.path());
        ASSERT_EQ(strace(rest.path(), rest / "trace", {}).status, 0);
        std::ifstream trace(rest / "trace");
        int call = 0;
        for (std::string line; std::getline(trace, line);) {
            if (line.starts_with("fcntl(")) {
                ++call;
                if (line.find("F_SETLEASE, F_RDLCK") != std::string::npos) {
                    leaseCall = call;
                    break;
                }
            }
        }
    }
    ASSERT_GT(leaseCall, 0);
    test::TempDir dir;
    world.writeTo(dir.path());
    const auto before = test::snapshot(dir.path());
    struct stat player {};
    ASSERT_EQ(::stat((dir / "PLAYER.QM").c_str(), &player), 0);
    test::ProgramResult run;
    std::thread running([&] {
        run = strace(dir.path(), "/dev/null",
                     {"-e", "inject=fcntl:delay_exit=3000000:when=" + std::to_string(leaseCall)});
    });
    const auto until = Clock::now() + std::chrono::seconds(20);
    while (!leaseHeldOn(player.st_ino) && Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const bool leased = leaseHeldOn(player.st_ino);
    const auto opening = Clock::now();
    const int game = ::open((dir / "PLAYER.QM").c_str(), O_RDWR | O_CLOEXEC);
    const auto heldUp = Clock::now() - opening;
    running.join();
    if (game >= 0) {
        ::close(game);
    }
    ASSERT_TRUE(leased) << "the run took no lease";
    EXPECT_GE(game, 0);
    EXPECT_LT(heldUp, std::chrono::seconds(10)); // the lease break time is 45 s
    EXPECT_EQ(run.status, 5) << run.err;
    EXPECT_EQ(run.out, InUse);
    EXPECT_NE(run.err.find("stopped because the game is in use by another program, before "
                           "writing anything: PLAYER.QM is open for writing in "),
              std::string::npos)
        << run.err;
    EXPECT_EQ(test::snapshot(dir.path()), before);
}

// The files of a snapshot but one (a history, whose line tells the time).
test::Snapshot without(test::Snapshot files, const std::string& name) {
    std::erase_if(files, [&](const auto& file) { return file.first == name; });
    return files;
}

struct LeaseCase {
    const char* what;
    const char* mode; // game-holder's: read-lease or write-lease
    const char* file; // leased: a game file, or one the run writes
};

// A file server holds a lease on a file the run opens (for a client's
// oplock) and gives it back when the kernel asks: the run waits for that,
// as the kernel bounds it, and completes as on a game at rest, and the dry
// run says so too; run as root and as the game's owner, an ordinary user.
TEST(GameInUse, ALeaseIsWaitedForAndTheRunCompletes) {
    const LeaseCase cases[] = {
        {"a read lease on PLAYER.QM", "read-lease", "PLAYER.QM"},
        {"a write lease on PLAYER.QM", "write-lease", "PLAYER.QM"},
        {"a write lease on SECTOR.QM", "write-lease", "SECTOR.QM"},
        {"a read lease on last night's rankings.txt", "read-lease", "rankings.txt"},
        {"a read lease on the history", "read-lease", "history.jsonl"},
    };
    const auto world = test::smallWorld();
    const auto history = test::withArguments({"--history", "history.jsonl"});
    const auto complete = without(test::completeRun(world, history), "history.jsonl");
    const auto nobody = test::unprivilegedRun();
    for (const bool asRoot : {true, false}) {
        if (asRoot != (::geteuid() == 0) && (asRoot || !nobody)) {
            continue; // not root; or root with no means to run as another user
        }
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (asRoot ? ", as root" : ", as nobody"));
            test::TempDir dir;
            world.writeTo(dir.path());
            for (const char* made : {"rankings.txt", "history.jsonl"}) {
                std::ofstream{dir / made};
            }
            if (!asRoot) {
                for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
                    ASSERT_EQ(::chown(entry.path().c_str(), 65534, 65534), 0);
                }
                ASSERT_EQ(::chown(dir.path().c_str(), 65534, 65534), 0);
            }
            auto options = asRoot ? history : *nobody;
            options.arguments = history.arguments;
            // Root may lease any file (CAP_LEASE), so it holds the lease on
            // nobody's game too.
            test::Holder holder(dir / c.file, c.mode);
            auto dry = options;
            dry.arguments.push_back("--dry-run");
            const auto foreseen = test::runQmrankIn(dir.path(), dry);
            EXPECT_EQ(foreseen.status, 0) << foreseen.err;
            const auto run = test::runQmrankIn(dir.path(), options);
            EXPECT_EQ(run.status, 0) << run.out << run.err;
            EXPECT_EQ(firstLine(run.err), test::progressText(1));
            EXPECT_EQ(without(test::snapshot(dir.path()), "history.jsonl"), complete);
            const auto line = test::readFile(dir / "history.jsonl");
            EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << "one night's line";
            holder.letGo();
        }
    }
}

// Two runs started at once, the first held while its look holds its lease
// (strace delays the return of the call that took it), the second started
// as that lease shows: one completes, the other is refused by the game in
// use or by the run lock, with words that name what it met, and the player
// file is that of one run.
TEST(GameInUse, TwoRunsAtOnceEndOneCompleteAndTheOtherRefused) {
    if (!haveStrace()) {
        GTEST_SKIP() << "strace is not installed: no way to hold the first run's lease";
    }
    const auto world = test::smallWorld();
    const auto complete = test::completeRun(world);
    int leaseCall = 0;
    {
        test::TempDir rest;
        world.writeTo(rest.path());
        ASSERT_EQ(straced(rest.path(), rest / "trace", "fcntl", {}, {}).status, 0);
        const auto calls = leaseCalls(rest / "trace");
        ASSERT_FALSE(calls.empty());
        leaseCall = calls.front(); // PLAYER.QM's
    }
    test::TempDir dir;
    world.writeTo(dir.path());
    struct stat player {};
    ASSERT_EQ(::stat((dir / "PLAYER.QM").c_str(), &player), 0);
    test::ProgramResult first;
    std::thread running([&] {
        first =
            straced(dir.path(), "/dev/null", "fcntl",
                    {"-e", "inject=fcntl:delay_exit=800000:when=" + std::to_string(leaseCall)}, {});
    });
    const auto until = Clock::now() + std::chrono::seconds(20);
    while (!leaseHeldOn(player.st_ino) && Clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const bool leased = leaseHeldOn(player.st_ino);
    const auto second = test::runQmrankIn(dir.path());
    running.join();
    ASSERT_TRUE(leased) << "the first run took no lease";
    const std::pair<const char*, const test::ProgramResult*> runs[] = {{"the first", &first},
                                                                       {"the second", &second}};
    int completed = 0;
    for (const auto& [which, run] : runs) {
        SCOPED_TRACE(which);
        completed += run->status == 0;
        if (run->status == 0) {
            continue;
        }
        EXPECT_EQ(run->status, 5) << run->out << run->err;
        const bool byTheLock = run->out == Locked;
        EXPECT_TRUE(byTheLock || run->out == InUse) << run->out;
        EXPECT_NE(run->err.find(byTheLock ? "another qmrank is at work on this game"
                                          : "PLAYER.QM is open for writing in process "),
                  std::string::npos)
            << run->err;
        EXPECT_EQ(run->err.find("does not show"), std::string::npos) << run->err;
    }
    EXPECT_GE(completed, 1);
    EXPECT_EQ(test::snapshot(dir.path()), complete);
}

// A writer that holds a game file only through a writable shared mapping,
// its descriptor closed, is a writer: named as such by root, and by a user
// who may write the game but does not own it (no lease tells such a user
// of a writer), and the dry run says the same.
TEST(GameInUse, AWriterThroughAMappingIsSeenAndNamed) {
    const auto world = test::smallWorld();
    const auto nobody = test::unprivilegedRun();
    for (const bool asRoot : {true, false}) {
        if (asRoot != (::geteuid() == 0) && (asRoot || !nobody)) {
            continue;
        }
        for (const char* file : {"PLAYER.QM", "PORT.QM"}) {
            SCOPED_TRACE(std::string(file) + (asRoot ? ", as root" : ", as nobody"));
            test::TempDir dir;
            world.writeTo(dir.path());
            ::chmod(dir.path().c_str(), 0777);
            for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
                ASSERT_EQ(::chmod(entry.path().c_str(), 0666), 0);
            }
            const auto before = test::snapshot(dir.path());
            std::vector<std::string> start{test::gameHolderBinary().string()};
            if (!asRoot) {
                start.insert(start.begin(),
                             {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
            }
            test::Holder holder(start, dir / file, "write-mapped");
            auto options = asRoot ? test::ProgramOptions{} : *nobody;
            const auto run = test::runQmrankIn(dir.path(), options);
            options.arguments = {"--dry-run"};
            const auto dry = test::runQmrankIn(dir.path(), options);
            const std::string words = std::string(file) + " is mapped for writing in process " +
                                      std::to_string(holder.pid()) + " (game-holder)";
            EXPECT_EQ(run.status, 5);
            EXPECT_EQ(run.out, InUse);
            EXPECT_EQ(run.err, refusal(words));
            EXPECT_EQ(dry.status, 5);
            EXPECT_EQ(dry.err, refusal(words, "qmrank --dry-run"));
            EXPECT_EQ(test::snapshot(dir.path()), before) << "a mapped game was written";
        }
    }
}

// Only PLAYER.QM carries the run lock: a write lock on that byte of
// SECTOR.QM or PORT.QM is no other run, and their writer is seen by the
// run and the dry run alike.
TEST(GameInUse, TheRunLockSByteOfAnotherGameFileIsNoRun) {
    const auto world = test::smallWorld();
    for (const auto& [file, mode] :
         {std::pair{"SECTOR.QM", "ofd-run-lock"}, std::pair{"PORT.QM", "posix-run-lock"}}) {
        SCOPED_TRACE(std::string(file) + ", " + mode);
        test::TempDir dir;
        world.writeTo(dir.path());
        const auto before = test::snapshot(dir.path());
        const test::Holder holder(dir / file, mode);
        const auto dry = test::runQmrankIn(dir.path(), test::withArguments({"--dry-run"}));
        const auto run = test::runQmrankIn(dir.path());
        EXPECT_EQ(run.status, 5);
        EXPECT_EQ(run.out, InUse);
        EXPECT_EQ(run.err, refusal(openForWriting(file, holder.pid())));
        EXPECT_EQ(dry.status, 5);
        EXPECT_EQ(dry.err, refusal(openForWriting(file, holder.pid()), "qmrank --dry-run"));
        EXPECT_EQ(test::snapshot(dir.path()), before);
    }
}
} // namespace
} // namespace qm
