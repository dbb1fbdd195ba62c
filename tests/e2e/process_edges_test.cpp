// The edges of the process: closed standard streams, a file-size limit,
// break signals, a second run at the same time, devices that never end and
// reports that are links to the game's own files. None of them may change a
// byte of the game that a normal run would not.
#include "expected_report.h"
#include "platform/recording_host.h"
#include "program.h"
#include "replay.h"
#include "report/picture.h"
#include "run/run_sequence.h"
#include "test_world.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {
namespace {

test::TestWorld smallWorld() {
    test::TestWorld world = test::distinctUnrankedWorld(3);
    world.rankedPlayer(2, 10);
    world.rankedPlayer(3, 20);
    world.postFighters(5, 2, 1);
    return world;
}

TEST(ProcessEdges, ClosedStandardStreamsLoseOnlyTheTextNeverTheGame) {
    const auto world = smallWorld();
    const auto expected = test::completeRun(world);
    const std::vector<std::vector<int>> closings = {{0},    {1},    {2},      {0, 1},
                                                    {0, 2}, {1, 2}, {0, 1, 2}};
    for (const auto& closed : closings) {
        std::string what = "closed:";
        for (const int fd : closed) {
            what += ' ';
            what += std::to_string(fd);
        }
        SCOPED_TRACE(what);
        const bool outOpen = std::find(closed.begin(), closed.end(), 1) == closed.end();
        const bool errOpen = std::find(closed.begin(), closed.end(), 2) == closed.end();
        test::ProgramOptions options;
        options.closedStreams = closed;

        test::TempDir dir;
        world.writeTo(dir.path());
        const auto complete = test::runQmrankIn(dir.path(), options);
        EXPECT_EQ(complete.status, 0);
        EXPECT_EQ(complete.out, "");
        EXPECT_EQ(complete.err.empty(), !errOpen);
        EXPECT_EQ(test::snapshot(dir.path()), expected);

        // A failure whose message has nowhere to go changes nothing either.
        test::TempDir failing;
        world.writeTo(failing.path());
        std::filesystem::remove(failing / "warcond.dat");
        const auto before = test::snapshot(failing.path());
        const auto failed = test::runQmrankIn(failing.path(), options);
        EXPECT_EQ(failed.status, 2);
        EXPECT_EQ(failed.out, outOpen ? "Runtime error 002 at 0003:0001.\r\n" : "");
        EXPECT_EQ(test::snapshot(failing.path()), before);
    }
}

// Standard output or error redirected onto a file of the game (qmrank >>
// PLAYER.QM, by any name a run takes for it) never takes a line of the
// program's: the run, a failed run and a dry run leave that file as the
// run itself would.
TEST(ProcessEdges, AStreamOntoAGameFileNeverTakesALine) {
    const auto world = smallWorld();
    const auto expected = test::completeRun(world);
    const struct {
        const char* redirect;
        const char* options;
        bool removeWeights; // a failed run: its message has nowhere to go
    } cases[] = {
        {">> PLAYER.QM", "", false},
        {"2>> SECTOR.QM", "", false},
        {">> PORT.QM 2>> player.qm", "", true},
        {">> warcond.dat", "--dry-run", false},
        {"2>> WARCOND.DAT", "--dry-run", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.options) + " " + c.redirect);
        test::TempDir dir;
        world.writeTo(dir.path());
        if (std::string_view(c.redirect).find("player.qm") != std::string_view::npos) {
            std::filesystem::rename(dir / "PLAYER.QM", dir / "player.qm");
        }
        if (std::string_view(c.redirect).find("WARCOND.DAT") != std::string_view::npos) {
            std::filesystem::rename(dir / "warcond.dat", dir / "WARCOND.DAT");
        }
        if (c.removeWeights) {
            std::filesystem::remove(dir / "warcond.dat");
        }
        const auto before = test::snapshot(dir.path());
        const std::string command =
            "exec '" + test::qmrankBinary().string() + "' " + c.options + " " + c.redirect;
        const auto run =
            test::runProgram("/bin/sh", dir.path(), test::withArguments({"-c", command}));
        if (c.removeWeights) {
            EXPECT_EQ(run.status, 2) << run.err;
            EXPECT_EQ(test::snapshot(dir.path()), before);
        } else if (*c.options != '\0') {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(test::snapshot(dir.path()), before);
        } else {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_EQ(test::snapshot(dir.path()), expected);
        }
    }
}

// The player file as a complete run's record writes left it up to the first
// write for which stop is true.
std::vector<std::uint8_t>
writtenUntil(const test::TestWorld& world,
             const std::function<bool(const platform::LoggedOperation&)>& stop) {
    platform::MemoryHost memory;
    world.install(memory);
    platform::RecordingHost recorder(memory);
    EXPECT_EQ(runQmrank(recorder).status, 0);
    const auto& log = recorder.log;
    const auto first = std::find_if(log.begin(), log.end(), [&](const auto& op) {
        return op.kind == platform::Operation::WriteAt && stop(op);
    });
    const platform::Fault at{static_cast<std::size_t>(first - log.begin()) + 1, 0, std::nullopt};
    return test::writtenBefore(test::recordBytes(world.players), log, at);
}

TEST(ProcessEdges, AFileSizeLimitStopsTheRunAsADiskFullFailure) {
    const auto world = smallWorld();
    // 0: the first record write passes it; 8234: the write of record 40 would
    // end in the middle of its rankValue, and must not be made at all.
    for (const std::uint64_t limit : {0u, 40u * 202u + 154u}) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        test::TempDir dir;
        world.writeTo(dir.path());
        test::ProgramOptions options;
        options.fileSizeLimit = limit;
        const auto result = test::runQmrankIn(dir.path(), options);
        EXPECT_EQ(result.status, 101);
        EXPECT_EQ(result.out, "Runtime error 101 at 0004:0003.\r\n");
        EXPECT_EQ(test::readFile(dir / "PLAYER.QM"), writtenUntil(world, [&](const auto& op) {
                      return static_cast<std::uint64_t>(op.offset) + op.size > limit;
                  }));
        EXPECT_FALSE(std::filesystem::exists(dir / "rankings.ans"));
    }
}

// A page larger than a file-size limit that the record writes and the
// reports get past (the heaviest world with names as long as a record
// holds, of characters the page escapes, makes a web page of more than
// PLAYER.QM's 16,362 bytes) fails as a full disk, 101 at
// the page's step with its words, never as the signal SIGXFSZ, which the
// run starts with at its default action: the reports and PLAYER.QM are
// complete, and no new file of the page is left beside it.
TEST(ProcessEdges, APagePastTheFileSizeLimitIsADiskFullNeverTheSignal) {
    auto world = world::heaviestWorld();
    for (std::size_t p = 1; p < world.players.size(); ++p) {
        // Each & is five bytes of the page, one of the reports.
        setShipName(world.players[p], std::string(1, static_cast<char>('A' + p % 26)) +
                                          std::string(ShipNameCapacity - 1, '&'));
    }
    const auto complete = test::completeRun(world, test::withArguments({"--html", "page.html"}));
    const auto sizeOf = [&complete](std::string_view name) {
        const auto file = std::find_if(complete.begin(), complete.end(),
                                       [&](const auto& entry) { return entry.first == name; });
        return file == complete.end() ? std::size_t{0} : file->second.size();
    };
    // Just what the files the run writes before the page need: the rest
    // (SECTOR.QM among them) are only read.
    const std::uint64_t limit =
        std::max({sizeOf("PLAYER.QM"), sizeOf("rankings.ans"), sizeOf("rankings.txt")});
    ASSERT_GT(sizeOf("page.html"), limit);
    test::TempDir dir;
    world.writeTo(dir.path());
    auto options = test::withArguments({"--quiet", "--html", "page.html"});
    options.fileSizeLimit = limit;
    options.defaultSignals = {SIGXFSZ};
    const auto result = test::runQmrankIn(dir.path(), options);
    EXPECT_FALSE(result.killed) << "ended by signal " << result.status - 128;
    EXPECT_EQ(result.status, 101);
    EXPECT_EQ(result.out, "Runtime error 101 at 0005:0008.\r\n");
    EXPECT_EQ(result.err,
              "qmrank: stopped writing the web page, after the reports and PLAYER.QM are complete: "
              "the disk is full, or the page would pass the limit on file size (see ulimit -f).\n"
              "qmrank: free some space on the disk, or raise the limit, and run again.\n");
    auto expected = complete;
    std::erase_if(expected, [](const auto& file) { return file.first == "page.html"; });
    EXPECT_EQ(test::snapshot(dir.path()), expected);
}

// The smallest address space, in megabytes, that qmrank starts in (64 when
// none under it does).
std::uint64_t leastStartingMegabytes() {
    std::uint64_t least = 1;
    for (; least < 64; ++least) {
        test::TempDir dir;
        auto options = test::withArguments({"--version"});
        options.addressSpaceLimit = least << 20;
        if (test::runQmrankIn(dir.path(), options).status == 0) {
            break;
        }
    }
    return least;
}

// No limit of the address space makes the program crash: over limits from
// the least that the program starts in up to more than a run with a
// picture needs, a run, a run with a picture and a dry run with one each
// end with a status of their own, 203 with its words where memory ran out
// (at the picture's step for a loader that could not map its libraries or
// a renderer short of memory),
// never by a signal (an uncaught failed allocation aborts, 134), and no
// new file of a page or the picture is ever left beside it.
TEST(ProcessEdges, NoAddressSpaceLimitCrashesTheProgram) {
#ifdef QMRANK_SANITIZED_PROGRAM
    GTEST_SKIP() << "the sanitizers' runtime reserves more address space than any limit leaves";
#endif
    const auto world = world::demoWorld();
    const std::uint64_t least = leastStartingMegabytes();
    ASSERT_LT(least, 64u) << "qmrank --version never started under 64 MB";
    int outOfMemory = 0;
    const std::vector<std::vector<std::string>> modes = {
        {},
        {"--png", "p.png"},
        {"--dry-run", "--png", "p.png"},
        {"--png", "p.png", "--html", "p.html", "--history", "h.jsonl", "--movement"}};
    // Steps of half a megabyte: a library's own start that runs out of
    // memory as the renderer loads does so within a window of about that.
    for (std::uint64_t kilobytes = least << 10; kilobytes <= (least + 128) << 10;
         kilobytes += 512) {
        for (const auto& arguments : modes) {
            if (!picturesBuilt() && !arguments.empty()) {
                continue;
            }
            SCOPED_TRACE(std::to_string(kilobytes) + " KiB, " + std::to_string(arguments.size()) +
                         " arguments");
            test::TempDir dir;
            world.writeTo(dir.path());
            auto options = test::withArguments(arguments);
            options.arguments.insert(options.arguments.begin(), "--quiet");
            options.addressSpaceLimit = kilobytes << 10;
            auto result = test::runQmrankIn(dir.path(), options);
            ASSERT_FALSE(result.killed) << "ended by signal " << result.status - 128 << "\n"
                                        << result.err;
            for (const auto& [name, bytes] : test::snapshot(dir.path())) {
                EXPECT_FALSE(name.starts_with(".qmrank-")) << name;
            }
            if (result.status == 0) {
                continue;
            }
            const bool dry = !arguments.empty() && arguments.front() == "--dry-run";
            // A dry run's own memory foretells nothing: it cannot tell.
            ASSERT_EQ(result.status, dry ? 75 : 203) << result.out << result.err;
            ++outOfMemory;
            const std::string doubt =
                "qmrank --dry-run: cannot tell whether the run would complete: memory ran out in "
                "the dry run, which holds copies of the game's files that the run does not; the "
                "run needs less, and may complete, or stop for memory as well: raise the limit, "
                "or free some memory, and make the dry run again.\n";
            if (dry) {
                ASSERT_TRUE(result.err.ends_with(doubt)) << result.err;
                result.err.resize(result.err.size() - doubt.size());
            }
            if (result.out == "Runtime error 203 at 0001:000A.\r\n") {
                const std::string who = dry ? "qmrank --dry-run: " : "qmrank: ";
                const std::string words =
                    who +
                    "stopped because memory ran out, wherever the run was: the system "
                    "gave the run no more memory (a limit on its address space, see "
                    "ulimit -v, or a machine short of memory).\n" +
                    who + "raise the limit or free some memory, and run again.\n";
                // An image library that ends the process as it loads prints
                // its own line first; nothing else may come before the words.
                ASSERT_TRUE(result.err.ends_with(words)) << result.err;
                const std::string before = result.err.substr(0, result.err.size() - words.size());
                EXPECT_LE(std::count(before.begin(), before.end(), '\n'), 1) << result.err;
            } else {
                // The renderer's load, before the game changes, or its
                // rendering.
                EXPECT_TRUE(result.out == "Runtime error 203 at 0005:001D.\r\n" ||
                            result.out == "Runtime error 203 at 0005:000A.\r\n")
                    << result.out;
                // The loader's words, or the renderer's own lack of memory.
                EXPECT_NE(result.err.find("ulimit -v"), std::string::npos) << result.err;
                EXPECT_EQ(result.err.find("not installed"), std::string::npos) << result.err;
            }
        }
    }
    EXPECT_GT(outOfMemory, 0) << "no limit made memory run out";
}

// A view asked for JSON gives one document wherever memory runs out, also
// where no run caught it: over limits from the least that starts the
// program, each --json answer on standard output is a JSON document with
// the status, and the words go to standard error alone, with nothing after
// them.
TEST(ProcessEdges, MemoryThatRanOutInAJsonViewIsOneDocument) {
#ifdef QMRANK_SANITIZED_PROGRAM
    GTEST_SKIP() << "the sanitizers' runtime reserves more address space than any limit leaves";
#endif
    const auto world = world::demoWorld();
    const std::uint64_t least = leastStartingMegabytes();
    ASSERT_LT(least, 64u) << "qmrank --version never started under 64 MB";
    int failed = 0;
    for (std::uint64_t kilobytes = least << 10; kilobytes <= (least + 16) << 10; kilobytes += 256) {
        for (const std::string view : {"--dry-run", "--explain"}) {
            SCOPED_TRACE(std::to_string(kilobytes) + " KiB, " + view);
            test::TempDir dir;
            world.writeTo(dir.path());
            auto options = test::withArguments({view, "--json"});
            options.arguments.insert(options.arguments.begin(),
                                     view == "--explain" ? "--all" : "--quiet");
            options.addressSpaceLimit = kilobytes << 10;
            const auto result = test::runQmrankIn(dir.path(), options);
            ASSERT_FALSE(result.killed) << result.err;
            if (result.status == 0) {
                continue;
            }
            // A dry run's own memory foretells nothing: it cannot tell.
            const int status = view == "--dry-run" ? 75 : 203;
            ASSERT_EQ(result.status, status) << result.out << result.err;
            ++failed;
            const auto document = nlohmann::json::parse(result.out, nullptr, false);
            ASSERT_TRUE(document.is_object()) << result.out;
            EXPECT_EQ(document["status"], status);
            EXPECT_EQ(document["message"].get<std::string>().substr(0, 18), "Runtime error 203 ");
            EXPECT_TRUE(result.err.ends_with(view == "--dry-run"
                                                 ? "and make the dry run again.\n"
                                                 : "raise the limit or free some memory, and run "
                                                   "again.\n"))
                << result.err;
        }
    }
    EXPECT_GT(failed, 0) << "no limit made memory run out";
}

// Near an address-space limit, with every option, a dry run that answers 0
// is followed by a real run that completes, and one that foretells a
// failure by a real run that fails the same way; where the dry run's own
// memory ran out (it holds copies the run does not) it cannot tell (75).
TEST(ProcessEdges, ADryRunNearAnAddressSpaceLimitTellsWhatTheRunDoes) {
#ifdef QMRANK_SANITIZED_PROGRAM
    GTEST_SKIP() << "the sanitizers' runtime reserves more address space than any limit leaves";
#endif
    if (!picturesBuilt()) {
        GTEST_SKIP() << "a build without pictures";
    }
    const auto world = world::demoWorld();
    const std::vector<std::string> every{"--movement", "--history", "h.jsonl", "--png", "p.png",
                                         "--html",     "p.html",    "--utf8",  "u.txt"};
    std::map<std::pair<int, int>, int> seen;
    for (std::uint64_t megabytes = 8; megabytes <= 96; ++megabytes) {
        SCOPED_TRACE(std::to_string(megabytes) + " MiB");
        test::TempDir dry, real;
        world.writeTo(dry.path());
        world.writeTo(real.path());
        auto options = test::withArguments({"--quiet", "--dry-run"});
        options.arguments.insert(options.arguments.end(), every.begin(), every.end());
        options.addressSpaceLimit = megabytes << 20;
        const auto foretold = test::runQmrankIn(dry.path(), options);
        options.arguments.erase(options.arguments.begin() + 1);
        const auto ran = test::runQmrankIn(real.path(), options);
        ASSERT_FALSE(foretold.killed || ran.killed) << foretold.err << ran.err;
        ++seen[{foretold.status, ran.status}];
        if (foretold.status == 0) {
            EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
        } else if (foretold.status != 75) {
            EXPECT_EQ(ran.out, foretold.out);
        }
    }
    EXPECT_TRUE(seen.contains({0, 0})) << "no limit let the runs complete";
    EXPECT_TRUE(seen.contains({75, 203})) << "no limit made memory run out";
}

// A world for a held run: no fighters are posted, so that the bonus pass,
// which comes after the fourth progress line, only reads.
test::TestWorld heldWorld() {
    test::TestWorld world = test::distinctUnrankedWorld(3);
    world.rankedPlayer(2, 10);
    world.rankedPlayer(3, 20);
    return world;
}

// A run held at "Sorting...": standard error is a FIFO with room for the
// first four progress lines only, so the run waits there, after the
// valuation and before any link is written, holding the game's lock. The
// test waits for the run's own writes to that FIFO, not for a time: after
// the fourth line, the run of heldWorld() writes nothing until "Sorting...".
class HeldRun {
  public:
    HeldRun(const std::filesystem::path& dir, const test::ProgramOptions& options = {}) {
        const auto fifo = fifoDir_ / "stderr";
        if (::mkfifo(fifo.c_str(), 0600) != 0 || ::pipe2(out_, O_CLOEXEC) != 0) {
            throw std::runtime_error("mkfifo or pipe failed");
        }
        // Close-on-exec, so that the run holds only the write ends.
        err_ = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        const int errWrite = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        capacity_ = ::fcntl(errWrite, F_SETPIPE_SZ, 4096);
        const std::string filler(static_cast<std::size_t>(capacity_) - test::progressText(4).size(),
                                 '.');
        if (err_ < 0 || errWrite < 0 || capacity_ <= 0 ||
            ::write(errWrite, filler.data(), filler.size()) !=
                static_cast<ssize_t>(filler.size())) {
            throw std::runtime_error("the FIFO for standard error could not be made");
        }
        // Each write of the run to the FIFO is an event; so is its last close,
        // should the run end before it is held. The watch comes before the
        // run starts, so that a run that ends at once is not missed.
        const int events = ::inotify_init1(IN_CLOEXEC);
        if (events < 0 ||
            ::inotify_add_watch(events, fifo.c_str(), IN_MODIFY | IN_CLOSE_WRITE) < 0) {
            throw std::runtime_error("inotify failed");
        }
        pid_ = test::startQmrank(dir, out_[1], errWrite, options);
        ::close(out_[1]);
        ::close(errWrite);
        bool closed = false;
        while (!closed && !held()) {
            alignas(inotify_event) char buffer[4096];
            const ssize_t n = ::read(events, buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                closed = closed || (event->mask & IN_CLOSE_WRITE) != 0;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        ::close(events);
    }
    ~HeldRun() {
        ::close(err_);
        ::close(out_[0]);
    }

    bool held() const { return queued() == capacity_; }
    int pid() const { return pid_; }

    // Lets the run go on; its status and what it wrote to standard output.
    std::pair<int, std::string> release() {
        ::close(err_);
        err_ = -1;
        const int status = test::waitFor(pid_);
        std::string out;
        char buffer[256];
        for (ssize_t n; (n = ::read(out_[0], buffer, sizeof buffer)) > 0;) {
            out.append(buffer, static_cast<std::size_t>(n));
        }
        return {status, out};
    }

  private:
    test::TempDir fifoDir_;
    int err_ = -1;
    int out_[2] = {-1, -1};
    int capacity_ = 0;
    int pid_ = -1;

    int queued() const {
        int count = 0;
        ::ioctl(err_, FIONREAD, &count);
        return count;
    }
};

TEST(ProcessEdges, ABreakSignalEndsTheRunWith255AndNoMessage) {
    const auto world = heldWorld();
    // Values are in, links are not, and no report was made.
    const auto valued =
        writtenUntil(world, [](const auto& op) { return op.consoleLinesBefore == 5; });

    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(strsignal(signal));
        test::TempDir dir;
        world.writeTo(dir.path());
        HeldRun run(dir.path());
        ASSERT_TRUE(run.held());
        ::kill(run.pid(), signal);
        const auto [status, out] = run.release();
        EXPECT_EQ(status, 255);
        EXPECT_EQ(out, "") << "a message was printed";
        EXPECT_EQ(test::readFile(dir / "PLAYER.QM"), valued);
        EXPECT_FALSE(std::filesystem::exists(dir / "rankings.ans"));
    }
}

TEST(ProcessEdges, ASignalTheParentIgnoresStaysIgnored) {
    const auto world = heldWorld();
    test::TempDir dir;
    world.writeTo(dir.path());
    test::ProgramOptions nohup;
    nohup.ignoredSignals = {SIGHUP};
    HeldRun run(dir.path(), nohup);
    ASSERT_TRUE(run.held());
    // A signal that is ignored is dropped as it is sent; one that is caught
    // is pending before kill returns, and ends the wait at once. Either way
    // the run can be let go now.
    ::kill(run.pid(), SIGHUP);
    EXPECT_EQ(run.release().first, 0);
    EXPECT_EQ(test::snapshot(dir.path()), test::completeRun(world));
}

// Every state a player record passes through in a complete run. (A list,
// not a set: GCC 12 warns falsely of an over-long read in the ordering of
// byte vectors that a set needs.)
using Record = std::vector<std::uint8_t>;
std::vector<std::vector<Record>> recordStates(const test::TestWorld& world) {
    platform::MemoryHost memory;
    world.install(memory);
    platform::RecordingHost recorder(memory);
    EXPECT_EQ(runQmrank(recorder).status, 0);
    std::vector<std::vector<Record>> states(world.players.size());
    for (std::size_t p = 0; p < world.players.size(); ++p) {
        states[p].emplace_back(world.players[p].bytes.begin(), world.players[p].bytes.end());
    }
    for (const auto& op : recorder.log) {
        if (op.kind == platform::Operation::WriteAt && op.file == "PLAYER.QM") {
            states[static_cast<std::size_t>(op.offset) / RecordSize].push_back(op.data);
        }
    }
    return states;
}

TEST(ProcessEdges, ASignalAtAnyMomentLeavesEveryWriteWhole) {
    test::TestWorld world;
    static_cast<world::World&>(world) = world::heaviestWorld();
    const auto states = recordStates(world);
    const auto complete = test::completeRun(world);
    const auto reportOf = [&](const std::string& name) {
        return std::find_if(complete.begin(), complete.end(),
                            [&](const auto& file) { return file.first == name; })
            ->second;
    };
    // The signals fall anywhere in a whole run, from its start to a little
    // past its end, however fast this build runs.
    useconds_t runTime = 0;
    {
        test::TempDir dir;
        world.writeTo(dir.path());
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(test::runQmrankIn(dir.path()).status, 0);
        runTime = static_cast<useconds_t>(std::chrono::duration_cast<std::chrono::microseconds>(
                                              std::chrono::steady_clock::now() - start)
                                              .count());
    }
    std::mt19937 random(12);
    int broken = 0;
    for (int i = 0; i < 120; ++i) {
        const int signal = i % 2 == 0 ? SIGTERM : SIGHUP;
        test::TempDir dir;
        world.writeTo(dir.path());
        const auto before = test::snapshot(dir.path());
        const int devNull = ::open("/dev/null", O_WRONLY);
        const int pid = test::startQmrank(dir.path(), devNull, devNull);
        ::close(devNull);
        ::usleep(std::uniform_int_distribution<useconds_t>(0, runTime + runTime / 4)(random));
        ::kill(pid, signal);
        bool killed = false;
        const int status = test::waitFor(pid, &killed);
        if (killed) { // before qmrank was under way: nothing may have changed
            ASSERT_EQ(test::snapshot(dir.path()), before) << "run " << i;
            continue;
        }
        ASSERT_TRUE(status == 0 || status == 255) << status;
        broken += status == 255;

        const auto player = test::readFile(dir / "PLAYER.QM");
        ASSERT_EQ(player.size(), world.players.size() * RecordSize);
        for (std::size_t p = 0; p < world.players.size(); ++p) {
            const auto first = player.begin() + static_cast<std::ptrdiff_t>(p * RecordSize);
            ASSERT_NE(std::ranges::find(states[p], Record(first, first + RecordSize)),
                      states[p].end())
                << "record " << p << " is torn, run " << i;
        }
        for (const char* report : {"rankings.ans", "rankings.txt"}) {
            if (std::filesystem::exists(dir / report)) {
                const auto bytes = test::readFile(dir / report);
                ASSERT_TRUE(bytes.empty() || bytes == reportOf(report))
                    << report << " is torn at " << bytes.size() << " bytes, run " << i;
            }
        }
    }
    EXPECT_GT(broken, 0) << "no signal came during a run";
}

TEST(ProcessEdges, ASecondRunIsRefusedWhileTheFirstHoldsTheGame) {
    const auto world = heldWorld();
    test::TempDir dir;
    world.writeTo(dir.path());
    HeldRun first(dir.path());
    ASSERT_TRUE(first.held());
    const auto during = test::snapshot(dir.path());

    const auto second = test::runQmrankIn(dir.path());
    EXPECT_EQ(second.status, 5);
    EXPECT_EQ(second.out, "Runtime error 005 at 0001:0007.\r\n");
    EXPECT_EQ(second.err, "qmrank: stopped locking the game: another qmrank is at work on this "
                          "game.\nqmrank: wait until it ends, then run again.\n")
        << "the second run began its work";
    EXPECT_EQ(test::snapshot(dir.path()), during);

    EXPECT_EQ(first.release().first, 0);
    EXPECT_EQ(test::snapshot(dir.path()), test::completeRun(world));
    EXPECT_EQ(test::runQmrankIn(dir.path()).status, 0) << "the lock outlived its run";
}

struct EndlessInput {
    const char* name;
    const char* device;
    std::optional<int> status; // nothing: any status, as long as the run ends
    const char* message;
};

TEST(ProcessEdges, ADeviceThatNeverEndsInPlaceOfAnInputNeverHangs) {
    const EndlessInput cases[] = {
        {"PLAYER.QM", "/dev/zero", 162, "Runtime error 162 at 0004:000A.\r\n"},
        {"SECTOR.QM", "/dev/zero", 0, ""},
        {"PORT.QM", "/dev/zero", 0, ""},
        {"warcond.dat", "/dev/zero", 162, "Runtime error 162 at 0003:0002.\r\n"},
        {"PLAYER.QM", "/dev/urandom", std::nullopt, ""},
        {"SECTOR.QM", "/dev/urandom", std::nullopt, ""},
        {"warcond.dat", "/dev/urandom", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " -> " + c.device);
        test::TempDir dir;
        smallWorld().writeTo(dir.path());
        std::filesystem::remove(dir / c.name);
        std::filesystem::create_symlink(c.device, dir / c.name);
        test::ProgramOptions options;
        options.timeoutSeconds = 20;
        const auto result = test::runQmrankIn(dir.path(), options);
        EXPECT_FALSE(result.killed) << "ended by a signal: a hang or a crash";
        if (c.status) {
            EXPECT_EQ(result.status, *c.status);
            EXPECT_EQ(result.out, c.message);
        }
    }
}

TEST(ProcessEdges, AReportThatIsALinkToAGameFileNeverEmptiesIt) {
    const auto world = smallWorld();
    const auto complete = test::completeRun(world);
    const auto completePlayer = std::find_if(complete.begin(), complete.end(), [](const auto& f) {
                                    return f.first == "PLAYER.QM";
                                })->second;
    for (const char* report : {"rankings.ans", "rankings.txt"}) {
        for (const char* game : {"PLAYER.QM", "SECTOR.QM", "PORT.QM", "warcond.dat"}) {
            for (const bool hard : {false, true}) {
                SCOPED_TRACE(std::string(report) + (hard ? " hard" : " symbolic") + " link to " +
                             game);
                test::TempDir dir;
                world.writeTo(dir.path());
                if (hard) {
                    std::filesystem::create_hard_link(dir / game, dir / report);
                } else {
                    std::filesystem::create_symlink(game, dir / report);
                }
                const auto result = test::runQmrankIn(dir.path());
                EXPECT_EQ(result.status, 5);
                EXPECT_EQ(result.out, std::string("Runtime error 005 at 0005:000") +
                                          (report[9] == 'a' ? "1" : "2") + ".\r\n");
                const auto files = world.files();
                for (const auto& [name, bytes] : files) {
                    EXPECT_EQ(test::readFile(dir / name),
                              name == "PLAYER.QM" ? completePlayer : bytes)
                        << name;
                }
            }
        }
    }
}

TEST(ProcessEdges, AnOldLongerReportIsEmptiedBeforeItIsWritten) {
    const auto world = smallWorld();
    const auto complete = test::completeRun(world);
    test::TempDir dir;
    world.writeTo(dir.path());
    for (const char* report : {"rankings.ans", "rankings.txt"}) {
        test::writeBytes(dir / report, std::vector<std::uint8_t>(100000, 'X'));
    }
    ASSERT_EQ(test::runQmrankIn(dir.path()).status, 0);
    EXPECT_EQ(test::snapshot(dir.path()), complete);
}

} // namespace
} // namespace qm
