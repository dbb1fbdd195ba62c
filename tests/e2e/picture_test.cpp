// The bulletin as a picture (--png): pixel for pixel what the ansilove
// command makes of the run's own rankings.ans with the same options, 640
// pixels wide and 16 a line, written whole after the game is complete, and
// changed by a change of one colour in the report.
#include "png_pixels.h"
#include "program.h"
#include "report/picture.h"
#include "test_world.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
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
    EXPECT_EQ(result.out, "Runtime error 003 at 0005:001A.\r\n");
    EXPECT_EQ(test::snapshot(failing.path()), game) << "the game changed";
    for (const char* file : {"PLAYER.QM", "rankings.txt"}) {
        const auto refused =
            test::runQmrankIn(failing.path(), test::withArguments({"--png", file}));
        EXPECT_EQ(refused.out, "Runtime error 005 at 0005:001A.\r\n") << file;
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
        {"a directory", "web", "Runtime error 005 at 0005:001A.\r\n",
         [](const fs::path& dir) { fs::create_directory(dir / "web"); }},
        {"the player file in other case", "player.qm", "Runtime error 005 at 0005:001A.\r\n"},
        {"a report in other case", "RANKINGS.TXT", "Runtime error 005 at 0005:001A.\r\n"},
        {"a FIFO no program reads", "fifo", "Runtime error 152 at 0005:001A.\r\n",
         [](const fs::path& dir) { ::mkfifo((dir / "fifo").c_str(), 0644); }},
        {"a missing directory", "missing/b.png", "Runtime error 003 at 0005:001A.\r\n"},
    };
    if (root) {
        cases.push_back({"a full file system", "full/b.png", "Runtime error 101 at 0005:001A.\r\n",
                         [](const fs::path& dir) { fs::create_directory(dir / "full"); },
                         "mount -t tmpfs -o size=4k tmpfs full && cat /dev/zero > full/fill; "});
        if (!renderer.empty()) {
            cases.push_back({"a renderer that cannot be loaded", "b.png",
                             "Runtime error 002 at 0005:001B.\r\n", [](const fs::path&) {},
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

} // namespace
} // namespace qm
