// The Windows qmrank.exe, run under Wine, leaves byte-identical files,
// progress lines, messages and statuses to the Linux build on the same games.
#include "program.h"
#include "test_world.h"

#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>

namespace qm {
namespace {

struct Game {
    const char* what;
    world::World world;
    std::function<void(const std::filesystem::path&)> prepare = [](const auto&) {};
};

void remove(const std::filesystem::path& dir, const char* name) {
    std::filesystem::remove(dir / name);
}

// Names as a copy from DOS may leave them, and old reports in upper case.
void dosNames(const std::filesystem::path& dir) {
    for (const auto& [from, to] : {std::pair{"PLAYER.QM", "player.qm"},
                                   {"SECTOR.QM", "Sector.Qm"},
                                   {"warcond.dat", "WARCOND.DAT"}}) {
        std::filesystem::rename(dir / from, dir / to);
    }
    for (const char* report : {"RANKINGS.ANS", "RANKINGS.TXT"}) {
        test::writeBytes(dir / report, std::vector<std::uint8_t>(9000, 'o'));
    }
}

// qmrank.exe under Wine. qmrank never exits with status 1; Wine does when
// it could not start the program at all (seen now and then while a new
// prefix is still being set up), and then the start is made once more.
test::ProgramResult underWine(const std::filesystem::path& dir, std::vector<std::string> args) {
    // Wine's prefix beside the Windows build (as run-tests has it), never the
    // user's ~/.wine, and no menu entries written into the user's home.
    const auto prefix =
        std::filesystem::path(args.front()).parent_path().parent_path().parent_path() /
        "wine-prefix";
    ::setenv("WINEPREFIX", prefix.c_str(), 0);
    ::setenv("WINEDLLOVERRIDES", "winemenubuilder.exe=d", 1);
    const auto start = [&] { return test::runProgram("wine", dir, test::withArguments(args)); };
    auto result = start();
    if (result.status == 1 && result.out.empty() && result.err.empty()) {
        std::printf("wine could not start %s; starting it again\n", args.front().c_str());
        result = start();
    }
    return result;
}

// The Linux build's text as the Windows build ends its own lines: a line
// feed alone becomes CR LF; the lines that end in CR LF everywhere stay.
std::string withWindowsLineEnds(const std::string& text) {
    std::string ended;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
            ended += '\r';
        }
        ended += text[i];
    }
    return ended;
}

TEST(WindowsBuild, GivesTheSameFilesAsTheLinuxBuild) {
    const char* exe = std::getenv("QMRANK_WINDOWS_EXE");
    if (exe == nullptr || *exe == '\0') {
        GTEST_SKIP()
            << "QMRANK_WINDOWS_EXE is not set: no Windows build to compare (run-tests sets it)";
    }
    world::World shortSectors = world::randomWorld(5);
    shortSectors.sectors.resize(600);
    const Game games[] = {
        {"demo", world::demoWorld()},
        {"heaviest", world::heaviestWorld()},
        {"random 1", world::randomWorld(1)},
        {"random 2", world::randomWorld(2)},
        {"random 3", world::randomWorld(3)},
        {"short sector file", shortSectors},
        {"no port file", world::demoWorld(), [](const auto& dir) { remove(dir, "PORT.QM"); }},
        {"names in other case", world::randomWorld(6), dosNames},
    };
    for (const auto& game : games) {
        SCOPED_TRACE(game.what);
        test::TempDir linux, windows;
        game.world.writeTo(linux.path());
        game.world.writeTo(windows.path());
        game.prepare(linux.path());
        game.prepare(windows.path());
        const auto expected = test::runQmrankIn(linux.path());
        const auto actual = underWine(windows.path(), {exe});
        EXPECT_EQ(actual.status, expected.status);
        EXPECT_EQ(actual.out, expected.out);
        EXPECT_EQ(actual.err, withWindowsLineEnds(expected.err));
        EXPECT_EQ(test::snapshot(windows.path()), test::snapshot(linux.path()));
    }
    // The views and the web pages, with movement or without, too, come out
    // the same on both, and so does a page that is refused: a game file's
    // name in any case, two pages on one file.
    for (const auto& view : {std::vector<std::string>{"--dry-run"},
                             {"--explain", "--json"},
                             {"--explain", "3"},
                             {"--html", "page.html", "--utf8", "page.txt"},
                             {"--movement", "--html", "page.html", "--utf8", "page.txt"},
                             {"--dry-run", "--json", "--movement", "--utf8", "page.txt"},
                             {"--dry-run", "--html", "page.html"},
                             {"--html", "PLAYER.QM"},
                             {"--html", "player.qm"},
                             {"--utf8", "Rankings.txt"},
                             {"--html", "a", "--utf8", "./a"},
                             {"--dry-run", "--dry-run"},
                             {"--version", "--help"},
                             {"--help"}}) {
        SCOPED_TRACE(view.front() + " " + view.back());
        test::TempDir linux, windows;
        world::demoWorld().writeTo(linux.path());
        world::demoWorld().writeTo(windows.path());
        const auto expected = test::runQmrankIn(linux.path(), test::withArguments(view));
        auto args = view;
        args.insert(args.begin(), exe);
        const auto actual = underWine(windows.path(), args);
        EXPECT_EQ(actual.status, expected.status);
        // The dry run's standard output is the report's own bytes.
        EXPECT_EQ(actual.out, view == std::vector<std::string>{"--dry-run"}
                                  ? expected.out
                                  : withWindowsLineEnds(expected.out));
        EXPECT_EQ(actual.err, withWindowsLineEnds(expected.err));
        EXPECT_EQ(test::snapshot(windows.path()), test::snapshot(linux.path()));
    }
}

// Page targets that mean the same on both systems, each in a real run and a
// dry run: the same status, message, words and files on both.
TEST(WindowsBuild, GivesTheSameForEachPageTarget) {
    const char* exe = std::getenv("QMRANK_WINDOWS_EXE");
    if (exe == nullptr || *exe == '\0') {
        GTEST_SKIP()
            << "QMRANK_WINDOWS_EXE is not set: no Windows build to compare (run-tests sets it)";
    }
    const auto oldFile = [](const char* name) {
        return [name](const std::filesystem::path& dir) {
            test::writeBytes(dir / name, test::bytesOf("last run's\r\n"));
        };
    };
    const auto oldReports = [](const std::filesystem::path& dir) {
        for (const char* report : {"rankings.ans", "rankings.txt"}) {
            test::writeBytes(dir / report, test::bytesOf("last run's\r\n"));
        }
    };
    const auto none = [](const std::filesystem::path&) {};
    const auto web = [](const std::filesystem::path& dir) {
        std::filesystem::create_directory(dir / "web");
    };
    const std::pair<std::vector<std::string>, std::function<void(const std::filesystem::path&)>>
        targets[] = {
            {{"--html", "page.html"}, none},
            {{"--html", "page.html"}, oldFile("page.html")},
            {{"--html", std::string(195, 'n') + ".html"}, none},
            {{"--html", "web"}, web},
            {{"--html", "player.qm"}, none},
            {{"--html", "Sector.Qm"}, none},
            {{"--utf8", "WARCOND.DAT"}, none},
            {{"--utf8", "Rankings.txt"}, oldReports},
            {{"--html", "./RANKINGS.ANS"}, oldReports},
        };
    for (const auto& [page, prepare] : targets) {
        for (const bool dryRun : {false, true}) {
            SCOPED_TRACE(page.back().substr(0, 20) + (dryRun ? ", dry run" : ""));
            test::TempDir linux, windows;
            for (const auto* dir : {&linux, &windows}) {
                world::demoWorld().writeTo(dir->path());
                prepare(dir->path());
            }
            auto args = page;
            if (dryRun) {
                args.insert(args.begin(), "--dry-run");
            }
            const auto expected = test::runQmrankIn(linux.path(), test::withArguments(args));
            args.insert(args.begin(), exe);
            const auto actual = underWine(windows.path(), args);
            EXPECT_EQ(actual.status, expected.status);
            EXPECT_EQ(actual.out, expected.out);
            EXPECT_EQ(actual.err, withWindowsLineEnds(expected.err));
            EXPECT_EQ(test::snapshot(windows.path()), test::snapshot(linux.path()));
        }
    }
}

// The line of text that begins with start, without its line end (a
// terminal may add a CR of its own).
std::string lineStarting(const std::string& text, const std::string& start) {
    const std::size_t at = text.find(start);
    if (at == std::string::npos) {
        return "";
    }
    std::string line = text.substr(at, text.find('\n', at) - at);
    while (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

TEST(WindowsBuild, NamesShowOnAConsoleAndGoToAPipeAsUtf8) {
    const char* exe = std::getenv("QMRANK_WINDOWS_EXE");
    if (exe == nullptr || *exe == '\0') {
        GTEST_SKIP()
            << "QMRANK_WINDOWS_EXE is not set: no Windows build to run (run-tests sets it)";
    }
    auto world = world::demoWorld();
    setShipName(world.players[3], "Zo\x89 \x01\xB2"); // "Zoë ☺▓" in CP437
    test::TempDir linux, windows;
    world.writeTo(linux.path());
    world.writeTo(windows.path());
    const std::string expected = "Player 3: Zo\u00EB \u263A\u2593 (team 1, FED)";
    const auto onLinux = test::runQmrankIn(linux.path(), test::withArguments({"--explain", "3"}));
    EXPECT_EQ(lineStarting(onLinux.out, "Player 3:"), expected);
    // Into a pipe: the same UTF-8 bytes, with the line ends of Windows.
    const auto piped = underWine(windows.path(), {exe, "--explain", "3"});
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.out, withWindowsLineEnds(onLinux.out));
    // On a console (Wine's, on a terminal made by script), whose code page
    // is 437: the characters themselves.
    if (std::system("command -v script >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "script is not installed: no terminal to give Wine a console";
    }
    ::setenv("LANG", "C.UTF-8", 1);
    const auto consoled = test::runProgram(
        "script", windows.path(),
        test::withArguments({"-qec", "wine '" + std::string(exe) + "' --explain 3", "/dev/null"}));
    EXPECT_EQ(consoled.status, 0) << consoled.err;
    EXPECT_EQ(lineStarting(consoled.out, "Player 3:"), expected) << consoled.out;

    // The weights file by the name it has on the disk.
    std::filesystem::rename(windows / "warcond.dat", windows / "WARCOND.DAT");
    const auto renamed = underWine(windows.path(), {exe, "--explain", "3"});
    EXPECT_EQ(lineStarting(renamed.out, "Weights from"),
              "Weights from WARCOND.DAT: D 10, E 25, F 5");

    const auto version = underWine(windows.path(), {exe, "--version"});
    EXPECT_EQ(lineStarting(version.out, "The licence"),
              "The licence is in LICENSE.txt beside qmrank.exe.");
}

} // namespace
} // namespace qm
