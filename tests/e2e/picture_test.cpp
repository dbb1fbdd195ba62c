// The bulletin as a picture (--png): pixel for pixel what the ansilove
// command makes of the run's own rankings.ans with the same options, 640
// pixels wide and 16 a line, written whole after the game is complete, and
// changed by a change of one colour in the report.
#include "png_pixels.h"
#include "program.h"
#include "report/picture.h"
#include "test_world.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace qm {
namespace {

namespace fs = std::filesystem;

using test::Pixels;

Pixels decode(const fs::path& file) {
    return test::decodePng(file);
}

bool haveAnsilove() {
    return std::system("command -v ansilove >/dev/null 2>&1") == 0;
}

// The ansilove command's picture of an ANSI file: 80 x 25 VGA font, 8-pixel
// columns, 80 columns, no iCE colours (its default).
Pixels ansilove(const fs::path& dir, const std::string& ansi) {
    const auto result =
        test::runProgram("ansilove", dir,
                         test::withArguments({"-q", "-f", "80x25", "-b", "8", "-c", "80", "-t",
                                              "ans", ansi, "-o", "reference.png"}));
    EXPECT_EQ(result.status, 0) << result.err;
    auto pixels = decode(dir / "reference.png");
    fs::remove(dir / "reference.png");
    return pixels;
}

std::size_t linesOf(const std::vector<std::uint8_t>& report) {
    std::size_t lines = 0;
    for (std::size_t i = 1; i < report.size(); ++i) {
        lines += report[i - 1] == '\r' && report[i] == '\n';
    }
    return lines;
}

TEST(Picture, IsWhatAnsiloveMakesOfTheRunsOwnReport) {
    if (!haveAnsilove()) {
        GTEST_SKIP() << "the ansilove command (Debian package ansilove) is not installed";
    }
    for (const auto& [what, world] :
         std::vector<std::pair<const char*, world::World>>{{"demo", world::demoWorld()},
                                                           {"random 3", world::randomWorld(3)},
                                                           {"heaviest", world::heaviestWorld()}}) {
        SCOPED_TRACE(what);
        test::TempDir dir;
        world.writeTo(dir.path());
        const auto result =
            test::runQmrankIn(dir.path(), test::withArguments({"--png", "bulletin.png"}));
        ASSERT_EQ(result.status, 0) << result.out;
        const Pixels picture = decode(dir / "bulletin.png");
        EXPECT_EQ(picture.width, 640u);
        EXPECT_EQ(picture.height, 16 * linesOf(test::readFile(dir / "rankings.ans")));
        EXPECT_TRUE(picture == ansilove(dir.path(), "rankings.ans"));
    }
}

TEST(Picture, OneColourChangedInTheReportChangesThePicture) {
    if (!haveAnsilove()) {
        GTEST_SKIP() << "the ansilove command (Debian package ansilove) is not installed";
    }
    test::TempDir dir;
    world::demoWorld().writeTo(dir.path());
    ASSERT_EQ(test::runQmrankIn(dir.path(), test::withArguments({"--png", "bulletin.png"})).status,
              0);
    auto report = test::readFile(dir / "rankings.ans");
    const std::string yellow = "\x1b[0;33;1m", green = "\x1b[0;32;1m";
    const auto at = std::search(report.begin(), report.end(), yellow.begin(), yellow.end());
    ASSERT_NE(at, report.end());
    std::copy(green.begin(), green.end(), at);
    test::writeBytes(dir / "changed.ans", report);
    const Pixels changed = ansilove(dir.path(), "changed.ans");
    const Pixels picture = decode(dir / "bulletin.png");
    EXPECT_EQ(changed.width, picture.width);
    EXPECT_EQ(changed.height, picture.height);
    EXPECT_NE(changed.rgba, picture.rgba);
}

// The picture comes after the game and the reports, whole, and a dry run
// writes it and nothing else.
TEST(Picture, IsWrittenLastAndWholeAndByTheDryRunToo) {
    test::TempDir real, dry, failing;
    for (const auto* dir : {&real, &dry, &failing}) {
        world::demoWorld().writeTo(dir->path());
    }
    ASSERT_EQ(test::runQmrankIn(real.path(), test::withArguments({"--png", "bulletin.png"})).status,
              0);
    const auto before = test::snapshot(dry.path());
    const auto viewed =
        test::runQmrankIn(dry.path(), test::withArguments({"--dry-run", "--png", "bulletin.png"}));
    ASSERT_EQ(viewed.status, 0) << viewed.err;
    EXPECT_TRUE(viewed.err.ends_with("; nothing was written but the picture asked for.\n"))
        << viewed.err;
    EXPECT_EQ(test::readFile(dry / "bulletin.png"), test::readFile(real / "bulletin.png"));
    fs::remove(dry / "bulletin.png");
    EXPECT_EQ(test::snapshot(dry.path()), before);
    const auto both = test::runQmrankIn(
        dry.path(),
        test::withArguments({"--dry-run", "--png", "bulletin.png", "--html", "bulletin.html"}));
    EXPECT_TRUE(
        both.err.ends_with("; nothing was written but the pages and the picture asked for.\n"))
        << both.err;
    fs::remove(dry / "bulletin.png");
    fs::remove(dry / "bulletin.html");
    EXPECT_EQ(test::snapshot(dry.path()), before);

    // A picture that could not be written is refused as its path is looked
    // at, before the game changes.
    const auto game = test::snapshot(failing.path());
    const auto result =
        test::runQmrankIn(failing.path(), test::withArguments({"--png", "missing/bulletin.png"}));
    EXPECT_EQ(result.out, "Runtime error 003 at 0005:001C.\r\n");
    EXPECT_EQ(test::snapshot(failing.path()), game) << "the game changed";
    for (const char* file : {"PLAYER.QM", "rankings.txt"}) {
        const auto refused =
            test::runQmrankIn(failing.path(), test::withArguments({"--png", file}));
        EXPECT_EQ(refused.out, "Runtime error 005 at 0005:001C.\r\n") << file;
        EXPECT_EQ(test::snapshot(failing.path()), game) << "the game changed";
    }
    // Only what the write alone meets comes once the game is complete.
    const auto full =
        test::runQmrankIn(failing.path(), test::withArguments({"--png", "/dev/full"}));
    EXPECT_EQ(full.out, "Runtime error 101 at 0005:000B.\r\n");
    fs::remove(real / "bulletin.png");
    EXPECT_EQ(test::snapshot(failing.path()), test::snapshot(real.path()))
        << "the game and the reports are complete";
}

// The file the loader finds for libansilove.so.1, through its links, or
// none.
std::string rendererFile() {
    for (const char* directory : {"/usr/lib/x86_64-linux-gnu", "/usr/lib/aarch64-linux-gnu",
                                  "/usr/lib/i386-linux-gnu", "/usr/lib"}) {
        std::error_code error;
        const auto found = fs::canonical(fs::path(directory) / "libansilove.so.1", error);
        if (!error) {
            return found.string();
        }
    }
    return "";
}

// Every failure of the picture that a dry run foretells is met by the real
// run before the game changes, the same way: a directory, a game file or a
// report in other case, a FIFO no program reads, a missing directory, a
// full file system, a renderer that cannot be loaded. The real run leaves
// the game as it was.
TEST(Picture, AFailureTheDryRunForetellsIsMetBeforeTheGameChanges) {
    if (!picturesBuilt()) {
        GTEST_SKIP() << "this build has no pictures";
    }
    const bool root = ::geteuid() == 0 && std::system("command -v unshare >/dev/null 2>&1") == 0;
    const std::string renderer = rendererFile();
    struct Case {
        const char* what;
        std::string png;
        const char* out;
        std::function<void(const fs::path&)> make = [](const fs::path&) {};
        std::string mount = {}; // run in a mount namespace of its own after this, as root
    };
    std::vector<Case> cases = {
        {"a directory", "web", "Runtime error 005 at 0005:001C.\r\n",
         [](const fs::path& dir) { fs::create_directory(dir / "web"); }},
        {"the player file in other case", "player.qm", "Runtime error 005 at 0005:001C.\r\n"},
        {"a report in other case", "RANKINGS.TXT", "Runtime error 005 at 0005:001C.\r\n"},
        {"a FIFO no program reads", "fifo", "Runtime error 152 at 0005:001C.\r\n",
         [](const fs::path& dir) { ::mkfifo((dir / "fifo").c_str(), 0644); }},
        {"a missing directory", "missing/b.png", "Runtime error 003 at 0005:001C.\r\n"},
    };
    if (root) {
        cases.push_back({"a full file system", "full/b.png", "Runtime error 101 at 0005:001C.\r\n",
                         [](const fs::path& dir) { fs::create_directory(dir / "full"); },
                         "mount -t tmpfs -o size=4k tmpfs full && cat /dev/zero > full/fill; "});
        if (!renderer.empty()) {
            cases.push_back({"a renderer that cannot be loaded", "b.png",
                             "Runtime error 162 at 0005:001D.\r\n", [](const fs::path&) {},
                             "mount --bind /dev/null " + renderer + "; "});
        }
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<test::ProgramResult> runs;
        for (const bool dryRun : {true, false}) {
            test::TempDir dir;
            world::demoWorld().writeTo(dir.path());
            c.make(dir.path());
            const auto before = test::snapshot(dir.path());
            std::vector<std::string> arguments = {"--png", c.png};
            if (dryRun) {
                arguments.insert(arguments.begin(), "--dry-run");
            }
            if (!c.mount.empty()) {
                arguments.insert(arguments.begin(),
                                 {"-m", "sh", "-c", c.mount + "exec \"$0\" \"$@\"",
                                  test::qmrankBinary().string()});
            }
            runs.push_back(c.mount.empty()
                               ? test::runQmrankIn(dir.path(), test::withArguments(arguments))
                               : test::runProgram("/usr/bin/unshare", dir.path(),
                                                  test::withArguments(arguments)));
            EXPECT_EQ(runs.back().out, c.out) << (dryRun ? "dry run: " : "") << runs.back().err;
            EXPECT_EQ(test::snapshot(dir.path()), before) << "the game changed";
        }
        const std::string words = runs[1].err.substr(runs[1].err.find(": stopped ") + 10);
        EXPECT_NE(runs[0].err.find(": the run would stop " + words.substr(0, words.find('\n'))),
                  std::string::npos)
            << runs[0].err << runs[1].err;
    }
}

// The renderer's search held 60 seconds, as on a hung network /usr: a break
// (Ctrl-C, SIGTERM) ends the run at once all the same, with 255, and as the
// renderer is loaded before the game changes, nothing is written, in the
// run and the dry run alike. Each is broken a moment after the loader is
// held.
TEST(Picture, ABreakWhileTheRendererLoadsEndsTheRunAtOnce) {
    if (!picturesBuilt()) {
        GTEST_SKIP() << "this build has no pictures";
    }
    const auto world = world::demoWorld();
    for (const int signal : {SIGINT, SIGTERM}) {
        for (const bool dry : {false, true}) {
            SCOPED_TRACE(std::string(strsignal(signal)) + (dry ? ", dry run" : ", run"));
            test::TempDir dir, marks;
            world.writeTo(dir.path());
            const auto before = test::snapshot(dir.path());
            const auto held = marks / "held";
            auto options = test::withArguments({"--quiet", "--png", "p.png"});
            if (dry) {
                options.arguments.insert(options.arguments.begin(), "--dry-run");
            }
            options.environment = {"LD_AUDIT=" SLOW_LOADER,
                                   "QMRANK_SLOW_LOADER_MARK=" + held.string(),
                                   "QMRANK_SLOW_LOADER_SECONDS=60"};
            const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
            const int pid = test::startQmrank(dir.path(), quiet, quiet, options);
            ::close(quiet);
            const auto waitedFor = [&](const auto& ready) {
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (!ready() && std::chrono::steady_clock::now() < until) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                return ready();
            };
            const bool ready = waitedFor([&] { return std::filesystem::exists(held); }) &&
                               (std::this_thread::sleep_for(std::chrono::milliseconds(500)), true);
            const auto broken = std::chrono::steady_clock::now();
            ::kill(pid, signal);
            bool killed = false;
            const int status = test::waitFor(pid, &killed);
            const auto took = std::chrono::steady_clock::now() - broken;
            ASSERT_TRUE(ready) << "the loader was never held";
            EXPECT_EQ(status, 255);
            EXPECT_FALSE(killed);
            EXPECT_LT(took, std::chrono::seconds(5)) << "the break waited for the loader";
            EXPECT_EQ(test::snapshot(dir.path()), before);
        }
    }
}

// An installed libansilove that the loader cannot load is said as the
// loader says it, never as a renderer that is not installed: a library it
// needs that is missing (a libansilove.so.1 of the test's own, first on
// LD_LIBRARY_PATH, needs one built out of every search path), in the run
// and in the dry run alike.
TEST(Picture, ALibraryTheRendererNeedsMissingIsToldInTheLoadersWords) {
    if (!picturesBuilt()) {
        GTEST_SKIP() << "this build has no pictures";
    }
    const std::string said =
        "libansilove is installed, but a library it needs is not: the loader said "
        "\"" GONE_LIBRARY_NAME ": cannot open shared object file: No such file or directory\"";
    const std::string advice = "install the package that holds the library the loader names, or "
                               "run without --png";
    for (const bool dry : {false, true}) {
        SCOPED_TRACE(dry ? "dry run" : "run");
        test::TempDir dir;
        world::demoWorld().writeTo(dir.path());
        auto options = test::withArguments({"--quiet", "--png", "p.png"});
        if (dry) {
            options.arguments.insert(options.arguments.begin(), "--dry-run");
        }
        options.environment = {"LD_LIBRARY_PATH=" NEEDS_MISSING_DIR};
        const auto result = test::runQmrankIn(dir.path(), options);
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, "Runtime error 002 at 0005:001D.\r\n");
        const std::string who = dry ? "qmrank --dry-run: " : "qmrank: ";
        EXPECT_EQ(result.err, who + (dry ? "the run would stop" : "stopped") +
                                  " loading the renderer libansilove for the picture, before the "
                                  "game is changed: " +
                                  said + ".\n" + who + advice + ".\n");
        EXPECT_FALSE(std::filesystem::exists(dir / "p.png"));
    }
}

// An address space too small for the renderer's libraries is said as the
// loader says it too: over a range of limits, each run that stops at the
// renderer's load, before the game changes, stops with 203 (memory ran out) and the loader's words,
// never "not installed"; at least one must.
TEST(Picture, AnAddressSpaceTooSmallForTheRendererIsToldInTheLoadersWords) {
    if (!picturesBuilt()) {
        GTEST_SKIP() << "this build has no pictures";
    }
#ifdef QMRANK_SANITIZED_PROGRAM
    GTEST_SKIP() << "the sanitizers' runtime reserves more address space than any limit leaves";
#endif
    int metInLoader = 0;
    for (std::uint64_t megabytes = 8; megabytes <= 160; megabytes += 8) {
        SCOPED_TRACE(std::to_string(megabytes) + " MB");
        test::TempDir dir;
        world::demoWorld().writeTo(dir.path());
        auto options = test::withArguments({"--quiet", "--png", "p.png"});
        options.addressSpaceLimit = megabytes << 20;
        const auto result = test::runQmrankIn(dir.path(), options);
        EXPECT_EQ(result.err.find("not installed"), std::string::npos) << result.err;
        if (result.out == "Runtime error 203 at 0005:001D.\r\n") {
            ++metInLoader;
            EXPECT_EQ(result.status, 203);
            EXPECT_TRUE(result.err.starts_with(
                "qmrank: stopped loading the renderer libansilove for the picture, before the game "
                "is changed: the address space is too small to load libansilove and the "
                "libraries it needs (see ulimit -v): the loader said \""))
                << result.err;
            EXPECT_NE(result.err.find(": failed to map segment from shared object\".\n"),
                      std::string::npos)
                << result.err;
        }
    }
    EXPECT_GT(metInLoader, 0) << "no limit stopped the loader";
}

} // namespace
} // namespace qm
