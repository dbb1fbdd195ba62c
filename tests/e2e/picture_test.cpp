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
#include <gtest/gtest.h>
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

    const auto result =
        test::runQmrankIn(failing.path(), test::withArguments({"--png", "missing/bulletin.png"}));
    EXPECT_EQ(result.out, "Runtime error 003 at 0005:000B.\r\n");
    fs::remove(real / "bulletin.png");
    EXPECT_EQ(test::snapshot(failing.path()), test::snapshot(real.path()))
        << "the game and the reports are complete";
    for (const char* file : {"PLAYER.QM", "rankings.txt"}) {
        const auto refused =
            test::runQmrankIn(failing.path(), test::withArguments({"--png", file}));
        EXPECT_EQ(refused.out, "Runtime error 005 at 0005:000B.\r\n") << file;
    }
}

// Under a low limit of open files the renderer, loaded beside the run,
// now and then finds no descriptor left to open the library (or one it
// needs) with: that is too many open files, at the picture's step, never a
// renderer that is not installed. Each run stops with 4 wherever it meets
// the limit; the runs are tried until a few of them met it in the loader,
// and at least one must.
TEST(Picture, ALoaderShortOfDescriptorsIsToldAsTooManyOpenFiles) {
    if (!picturesBuilt()) {
        GTEST_SKIP() << "this build has no pictures";
    }
#ifdef QMRANK_SANITIZED_PROGRAM
    GTEST_SKIP() << "the sanitizer runtime needs descriptors of its own (a pipe for each check "
                    "of a dynamic type), so a limit of 8 open files fails its checks, not the run";
#endif
    constexpr int MostRuns = 300, Wanted = 3;
    int metInLoader = 0, run = 0;
    for (; run < MostRuns && metInLoader < Wanted; ++run) {
        test::TempDir dir;
        world::demoWorld().writeTo(dir.path());
        auto options = test::withArguments({"--quiet", "--png", "bulletin.png"});
        options.openFileLimit = 8;
        const auto result = test::runQmrankIn(dir.path(), options);
        if (result.status == 0) {
            continue;
        }
        ASSERT_EQ(result.status, 4) << result.out << result.err;
        if (result.out == "Runtime error 004 at 0005:000A.\r\n") {
            ++metInLoader;
            EXPECT_EQ(result.err,
                      "qmrank: stopped rendering rankings.ans as a picture (the renderer "
                      "libansilove is missing or failed): too many files are open (see ulimit "
                      "-n).\n"
                      "qmrank: allow more open files and run again.\n");
        }
    }
    EXPECT_GT(metInLoader, 0) << "none of " << run
                              << " runs under a limit of 8 open files met it in the loader";
    std::printf("%d of %d runs met the limit in the loader\n", metInLoader, run);
}

// The game's files as a run over it leaves them, the picture aside.
test::Snapshot withoutPicture(test::Snapshot files) {
    std::erase_if(files, [](const auto& file) { return file.first == "p.png"; });
    return files;
}

// The renderer's search held 60 seconds, as on a hung network /usr: a break
// (Ctrl-C, SIGTERM) ends the run at once all the same, with 255, with the
// reports complete and nothing else written, and a dry run with nothing
// written at all. The real run is broken once its reports are in, as it
// goes on to the picture; the dry run a moment after the loader is held.
TEST(Picture, ABreakWhileTheRendererLoadsEndsTheRunAtOnce) {
    if (!picturesBuilt()) {
        GTEST_SKIP() << "this build has no pictures";
    }
    const auto world = world::demoWorld();
    const auto complete =
        withoutPicture(test::completeRun(world, test::withArguments({"--png", "p.png"})));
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
            const bool ready =
                waitedFor([&] { return std::filesystem::exists(held); }) &&
                (dry ? (std::this_thread::sleep_for(std::chrono::milliseconds(500)), true)
                     : waitedFor([&] { return test::snapshot(dir.path()) == complete; }));
            const auto broken = std::chrono::steady_clock::now();
            ::kill(pid, signal);
            bool killed = false;
            const int status = test::waitFor(pid, &killed);
            const auto took = std::chrono::steady_clock::now() - broken;
            ASSERT_TRUE(ready) << "the loader was never held, or the reports never complete";
            EXPECT_EQ(status, 255);
            EXPECT_FALSE(killed);
            EXPECT_LT(took, std::chrono::seconds(5)) << "the break waited for the loader";
            EXPECT_EQ(test::snapshot(dir.path()), dry ? before : complete);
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
        EXPECT_EQ(result.out, "Runtime error 002 at 0005:000A.\r\n");
        const std::string who = dry ? "qmrank --dry-run: " : "qmrank: ";
        EXPECT_EQ(result.err, who + (dry ? "the run would stop" : "stopped") +
                                  " rendering rankings.ans as a picture (the renderer libansilove "
                                  "is missing or failed): " +
                                  said + ".\n" + who + advice + ".\n");
        EXPECT_FALSE(std::filesystem::exists(dir / "p.png"));
    }
}

// An address space too small for the renderer's libraries is said as the
// loader says it too: over a range of limits, each run that stops at the
// picture's step stops with 203 (memory ran out) and the loader's words,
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
        if (result.out == "Runtime error 203 at 0005:000A.\r\n") {
            ++metInLoader;
            EXPECT_EQ(result.status, 203);
            EXPECT_TRUE(result.err.starts_with(
                "qmrank: stopped rendering rankings.ans as a picture (the renderer libansilove is "
                "missing or failed): the address space is too small to load libansilove and the "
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
