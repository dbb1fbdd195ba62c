// What only the Windows qmrank.exe, run under Wine, can show: names outside
// ASCII, long names and paths, hidden and read-only pages, files held or
// locked by other programs, and the console. (The comparison of every build
// for another system, this one among them, with the Linux build over the
// same games, pages and views is tests/e2e/foreign_builds_test.cpp.)
#include "holder.h"
#include "program.h"
#include "test_world.h"
#include "text_lines.h"

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {
namespace {

// Wine's prefix beside the Windows build (as run-tests has it), never the
// user's ~/.wine, and no menu entries written into the user's home, for
// every Wine program the test starts from now on. Wine reads the arguments
// and makes file names in the locale's character set: UTF-8, as the Linux
// build takes them.
void useWineBeside(const std::filesystem::path& exe) {
    const auto prefix = exe.parent_path().parent_path().parent_path() / "wine-prefix";
    ::setenv("WINEPREFIX", prefix.c_str(), 0);
    ::setenv("WINEDLLOVERRIDES", "winemenubuilder.exe=d", 1);
    ::setenv("LC_ALL", "C.UTF-8", 1);
}

// qmrank.exe (the first of args) under Wine.
test::ProgramResult underWine(const std::filesystem::path& dir, std::vector<std::string> args) {
    useWineBeside(args.front());
    return test::runUnderWine(dir, std::move(args));
}

constexpr char NoWindowsBuild[] =
    "QMRANK_WINDOWS_EXE is not set: no Windows build to try (./run-tests --all sets it)";

// The Windows build given, or nullptr: then the test is skipped, or fails
// where the builds for other systems must be there.
const char* givenWindowsExe() {
    const char* exe = std::getenv("QMRANK_WINDOWS_EXE");
    if (exe == nullptr || *exe == '\0') {
        if (test::foreignBuildsRequired()) {
            ADD_FAILURE() << NoWindowsBuild << ", and the run needs every build";
        }
        return nullptr;
    }
    return exe;
}

// The Windows build to try, with Wine set up for it, or nullptr.
const char* windowsExe() {
    const char* exe = givenWindowsExe();
    if (exe != nullptr) {
        useWineBeside(exe);
    }
    return exe;
}

// The attribute letters attrib shows for a file (A, H, S, R ...).
std::string attributesOf(const std::filesystem::path& dir, const std::string& name) {
    const auto shown = test::runProgram("wine", dir, test::withArguments({"attrib", name}));
    const auto end = shown.out.find(":\\");
    return end == std::string::npos ? shown.out : shown.out.substr(0, end);
}

struct PageTarget {
    const char* what;
    std::vector<std::string> arguments;
    int status;                  // of the real run and of the dry run
    std::string page;            // the page that must be written, or the failure message
    std::string pageIsLike = ""; // of the Linux build's --html or --utf8 FILE
    std::function<void(const std::filesystem::path&)> prepare = [](const auto&) {};
    std::function<void(const std::filesystem::path&)> check = [](const auto&) {};
};

std::vector<std::uint8_t> bytesOf(const std::filesystem::path& file) {
    return test::readFile(file);
}

// The page targets that matter on Windows.
std::vector<PageTarget> pageTargets() {
    const std::string longName = std::string(250, 'n') + ".html"; // 255, the most NTFS takes
    std::string cyrillicName;
    for (int i = 0; i < 125; ++i) {
        cyrillicName += "ж"; // two bytes in UTF-8, one character in UTF-16
    }
    cyrillicName += ".html";
    const std::string deep = std::string(100, 'd');
    const std::string deepPage = "L\\" + deep + "\\" + deep + "\\" + deep + "\\page.html";
    const auto oldPage = [](const std::filesystem::path& dir) {
        test::writeBytes(dir / "page.html", std::vector<std::uint8_t>(100, 'o'));
    };
    return {
        {"a Cyrillic name", {"--html", "страница.html"}, 0, "страница.html", "html"},
        {"a Japanese name", {"--utf8", "ページ.txt"}, 0, "ページ.txt", "utf8"},
        {"a Cyrillic directory",
         {"--html", "Веб\\page.html"},
         0,
         "Веб/page.html",
         "html",
         [](const auto& dir) { std::filesystem::create_directory(dir / "Веб"); }},
        {"a name of 255 characters", {"--html", longName}, 0, longName, "html"},
        {"a Cyrillic name of 255 bytes", {"--html", cyrillicName}, 0, cyrillicName, "html"},
        {"a name of 256 characters",
         {"--html", "n" + longName},
         3,
         "Runtime error 003 at 0005:0015.\r\n"},
        {"a name of 300 characters",
         {"--utf8", std::string(300, 'n')},
         3,
         "Runtime error 003 at 0005:0016.\r\n"},
        {"a path of more than 260 characters",
         {"--html", deepPage},
         0,
         "L/" + deep + "/" + deep + "/" + deep + "/page.html",
         "html",
         [deep](const auto& dir) {
             std::filesystem::create_directories(dir / "L" / deep / deep / deep);
         }},
        {"PLAYER.QM in other case",
         {"--html", "player.qm"},
         5,
         "Runtime error 005 at 0005:0015.\r\n"},
        {"SECTOR.QM in other case",
         {"--utf8", "Sector.qm"},
         5,
         "Runtime error 005 at 0005:0016.\r\n"},
        {"PORT.QM in other case", {"--html", "port.QM"}, 5, "Runtime error 005 at 0005:0015.\r\n"},
        {"warcond.dat in other case",
         {"--html", "WARCOND.DAT"},
         5,
         "Runtime error 005 at 0005:0015.\r\n"},
        {"rankings.ans in other case",
         {"--html", "RANKINGS.ANS"},
         5,
         "Runtime error 005 at 0005:0015.\r\n"},
        {"rankings.txt in other case",
         {"--utf8", "Rankings.Txt"},
         5,
         "Runtime error 005 at 0005:0016.\r\n"},
        // Refused by its name in the game's directory, reached by a link,
        // as the run looks at it before any report is made.
        {"rankings.txt through a link to the game's directory",
         {"--html", "self\\rankings.txt"},
         5,
         "Runtime error 005 at 0005:0015.\r\n",
         "",
         [](const auto& dir) { std::filesystem::create_directory_symlink(".", dir / "self"); }},
        {"RANKINGS.ANS through a link to the game's directory",
         {"--utf8", "self\\RANKINGS.ANS"},
         5,
         "Runtime error 005 at 0005:0016.\r\n",
         "",
         [](const auto& dir) { std::filesystem::create_directory_symlink(".", dir / "self"); }},
        {"rankings.txt in another directory",
         {"--html", "other\\rankings.txt"},
         0,
         "other/rankings.txt",
         "html",
         [](const auto& dir) { std::filesystem::create_directory(dir / "other"); }},
        // Windows makes "x.msg." and "x.msg " as x.msg: one new file named
        // twice is refused before anything is opened, as X.MSG is.
        {"one new bulletin named twice with a dot at the end",
         {"--ctrl-a", "x.msg", "--pcboard", "x.msg."},
         64,
         "",
         "",
         [](const auto&) {},
         [](const auto& dir) { EXPECT_FALSE(std::filesystem::exists(dir / "x.msg")); }},
        {"one new bulletin named twice with a space at the end",
         {"--ctrl-a", "x.msg", "--pcboard", "x.msg "},
         64,
         "",
         "",
         [](const auto&) {},
         [](const auto& dir) { EXPECT_FALSE(std::filesystem::exists(dir / "x.msg")); }},
        {"one new page named twice with a dot at the end",
         {"--html", "n.html", "--utf8", "n.html."},
         64,
         "",
         "",
         [](const auto&) {},
         [](const auto& dir) { EXPECT_FALSE(std::filesystem::exists(dir / "n.html")); }},
        {"a read-only page",
         {"--html", "page.html"},
         5,
         "Runtime error 005 at 0005:0015.\r\n",
         "",
         [oldPage](const auto& dir) {
             oldPage(dir);
             std::filesystem::permissions(dir / "page.html",
                                          std::filesystem::perms::owner_read |
                                              std::filesystem::perms::group_read |
                                              std::filesystem::perms::others_read);
         },
         [](const auto& dir) {
             EXPECT_EQ(bytesOf(dir / "page.html"), std::vector<std::uint8_t>(100, 'o'));
         }},
        {"a hidden system page",
         {"--html", "page.html"},
         0,
         "page.html",
         "html",
         [oldPage](const auto& dir) {
             oldPage(dir);
             // Wine's attrib takes one attribute at a time.
             for (const char* attribute : {"+h", "+s"}) {
                 test::runProgram("wine", dir,
                                  test::withArguments({"attrib", attribute, "page.html"}));
             }
             ASSERT_NE(attributesOf(dir, "page.html").find('H'), std::string::npos)
                 << "Wine keeps no hidden attribute here";
         },
         [](const auto& dir) {
             const std::string kept = attributesOf(dir, "page.html");
             EXPECT_NE(kept.find('H'), std::string::npos) << kept;
             EXPECT_NE(kept.find('S'), std::string::npos) << kept;
         }},
    };
}

void PrintTo(const PageTarget& target, std::ostream* out) {
    *out << target.what;
}

// A test of its own for each page target, so that they run side by side.
class WindowsPageTarget : public testing::TestWithParam<PageTarget> {};

// Each page target, in a real run and a dry run of qmrank.exe under Wine:
// the status and the failure message are the same in both, a page that is
// written holds what the Linux build writes, and a refused page or game file
// is left as it was.
TEST_P(WindowsPageTarget, InARealRunAndADryRun) {
    const char* exe = windowsExe();
    if (exe == nullptr) {
        GTEST_SKIP() << NoWindowsBuild;
    }
    const PageTarget& target = GetParam();
    // What the Linux build writes for the same game, the expected pages.
    test::TempDir linux;
    world::demoWorld().writeTo(linux.path());
    ASSERT_EQ(test::runQmrankIn(linux.path(),
                                test::withArguments({"--html", "page.html", "--utf8", "page.txt"}))
                  .status,
              0);
    const std::map<std::string, std::vector<std::uint8_t>> expected = {
        {"html", bytesOf(linux / "page.html")}, {"utf8", bytesOf(linux / "page.txt")}};
    std::string message;
    for (const bool dry : {false, true}) {
        SCOPED_TRACE(dry ? "dry run" : "real run");
        test::TempDir game;
        world::demoWorld().writeTo(game.path());
        target.prepare(game.path());
        const auto before = test::snapshot(game.path());
        std::vector<std::string> args = {exe};
        if (dry) {
            args.push_back("--dry-run");
        }
        args.insert(args.end(), target.arguments.begin(), target.arguments.end());
        const auto result = underWine(game.path(), args);
        EXPECT_EQ(result.status, target.status) << result.out << result.err;
        if (target.status != 0) {
            if (dry) {
                EXPECT_EQ(result.out, message);
            } else {
                message = result.out;
                EXPECT_EQ(message, target.page);
            }
            if (dry) {
                EXPECT_EQ(test::snapshot(game.path()), before) << "a dry run changed a file";
            }
        } else {
            const auto page = game.path() / std::filesystem::path(target.page);
            if (!std::filesystem::exists(page)) {
                ADD_FAILURE() << "no page " << target.page;
            } else {
                EXPECT_EQ(bytesOf(page), expected.at(target.pageIsLike));
            }
        }
        target.check(game.path());
    }
}

// Each test is named by its target's words as one word: "a Cyrillic name"
// is ACyrillicName.
std::string nameOfTarget(const testing::TestParamInfo<PageTarget>& tried) {
    std::string name;
    bool wordStart = true;
    for (const char c : std::string(tried.param.what)) {
        const auto byte = static_cast<unsigned char>(c);
        if (std::isalnum(byte) != 0) {
            name += wordStart ? static_cast<char>(std::toupper(byte)) : c;
            wordStart = false;
        } else if (c == ' ') {
            wordStart = true;
        }
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(WindowsBuild, WindowsPageTarget, testing::ValuesIn(pageTargets()),
                         nameOfTarget);

// A history that qmrank.exe could never append the line to stops the run
// when the history is opened, before the game is changed, and the dry run
// foretells that; a history that can take it gets the line the Linux build
// appends, but for its time.
TEST(WindowsBuild, AHistoryThatCannotTakeTheLineStopsTheRunBeforeTheGameChanges) {
    const char* exe = windowsExe();
    if (exe == nullptr) {
        GTEST_SKIP() << NoWindowsBuild;
    }
    const struct {
        const char* what;
        const char* file;
        std::function<void(const std::filesystem::path&)> prepare;
        const char* message;
    } cases[] = {
        {"a read-only history", "history.jsonl",
         [](const auto& dir) {
             test::writeBytes(dir / "history.jsonl", {});
             std::filesystem::permissions(dir / "history.jsonl",
                                          std::filesystem::perms::owner_read |
                                              std::filesystem::perms::group_read |
                                              std::filesystem::perms::others_read);
         },
         "Runtime error 005 at 0005:000C.\r\n"},
        {"a directory", "web",
         [](const auto& dir) { std::filesystem::create_directory(dir / "web"); },
         "Runtime error 005 at 0005:000C.\r\n"},
        {"PLAYER.QM in other case", "player.qm", [](const auto&) {},
         "Runtime error 005 at 0005:000C.\r\n"},
        // Not opened by the run yet when the history is: known by identity.
        {"a hard link to warcond.dat", "web\\weights.jsonl",
         [](const auto& dir) {
             std::filesystem::create_directory(dir / "web");
             std::filesystem::create_hard_link(dir / "warcond.dat", dir / "web/weights.jsonl");
         },
         "Runtime error 005 at 0005:000C.\r\n"},
        {"a directory that does not exist", "missing\\history.jsonl", [](const auto&) {},
         "Runtime error 003 at 0005:000C.\r\n"},
        {"a new history", "history.jsonl", [](const auto&) {}, ""},
        // Made when it is opened, and removed again when the run fails.
        {"a new history in a game without warcond.dat", "history.jsonl",
         [](const auto& dir) { std::filesystem::remove(dir / "warcond.dat"); },
         "Runtime error 002 at 0003:0001.\r\n"},
    };
    test::TempDir linux;
    world::demoWorld().writeTo(linux.path());
    ASSERT_EQ(
        test::runQmrankIn(linux.path(), test::withArguments({"--history", "history.jsonl"})).status,
        0);
    auto expected = nlohmann::json::parse(test::readFile(linux / "history.jsonl"));
    expected.erase("time");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir game;
        world::demoWorld().writeTo(game.path());
        c.prepare(game.path());
        const auto before = test::snapshot(game.path());
        const auto dry = underWine(game.path(), {exe, "--dry-run", "--history", c.file});
        EXPECT_EQ(test::snapshot(game.path()), before) << "the dry run changed a file";
        const auto real = underWine(game.path(), {exe, "--history", c.file});
        if (*c.message == '\0') {
            EXPECT_EQ(dry.status, 0) << dry.err;
            ASSERT_EQ(real.status, 0) << real.out << real.err;
            auto appended = nlohmann::json::parse(test::readFile(game / "history.jsonl"));
            appended.erase("time");
            EXPECT_EQ(appended, expected);
            continue;
        }
        EXPECT_EQ(real.out, c.message) << real.err;
        EXPECT_EQ(dry.out, c.message) << dry.err;
        EXPECT_EQ(dry.status, real.status);
        EXPECT_EQ(test::snapshot(game.path()), before) << "the run changed a file";
    }
}

// qmrank.exe builds the site as the Linux build does: the model of the
// history agrees with it, a page whose player is not on tonight's board
// keeps its file, and a DIR that is the game's directory is refused before
// the game changes, in the run and the dry run.
TEST(WindowsBuild, BuildsTheSiteAndKeepsAPageThatDidNotChange) {
    const char* exe = windowsExe();
    if (exe == nullptr) {
        GTEST_SKIP() << NoWindowsBuild;
    }
    test::TempDir game;
    auto world = world::demoWorld();
    world.writeTo(game.path());
    const auto before = test::snapshot(game.path());
    for (const bool dry : {true, false}) {
        std::vector<std::string> words = {exe, "--history", "h.jsonl", "--site", "."};
        if (dry) {
            words.insert(words.begin() + 1, "--dry-run");
        }
        const auto refused = underWine(game.path(), words);
        EXPECT_EQ(refused.out, "Runtime error 005 at 0005:0013.\r\n") << refused.err;
    }
    EXPECT_EQ(test::snapshot(game.path()), before) << "a refused run changed a file";
    ASSERT_EQ(underWine(game.path(), {exe, "--history", "h.jsonl", "--site", "web"}).status, 0);
    // Player 12 leaves: its page is kept, bytes, file and time stamp.
    writeInt32(world.players[12], field::owner, 0);
    world.writeTo(game.path());
    struct stat kept {};
    ASSERT_EQ(::stat((game / "web/players/12.html").c_str(), &kept), 0);
    const auto page = test::readFile(game / "web/players/12.html");
    const auto run = underWine(game.path(), {exe, "--history", "h.jsonl", "--site", "web"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    struct stat now {};
    ASSERT_EQ(::stat((game / "web/players/12.html").c_str(), &now), 0);
    EXPECT_EQ(test::readFile(game / "web/players/12.html"), page);
    EXPECT_EQ(now.st_mtim.tv_sec, kept.st_mtim.tv_sec);
    EXPECT_EQ(now.st_mtim.tv_nsec, kept.st_mtim.tv_nsec);
    const auto model = test::runProgram(
        "/usr/bin/python3", game.path(),
        test::withArguments(
            {std::string(QMRANK_SOURCE_DIR) + "/tests/e2e/site_model.py", "web", "h.jsonl"}));
    EXPECT_EQ(model.status, 0) << model.err;
    for (const auto& entry : std::filesystem::directory_iterator(game.path())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".qmrank-"))
            << entry.path() << " was left beside the site";
    }
}

// Starts the holder on file in dir and waits until it holds it; returns
// its process and the pipe whose closing releases the file, or -1s.
std::pair<pid_t, int> holdIn(const std::filesystem::path& holder, const std::filesystem::path& dir,
                             const char* file) {
    int input[2], output[2];
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0) {
        return {-1, -1};
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(input[0], STDIN_FILENO);
        ::dup2(output[1], STDOUT_FILENO);
        if (::chdir(dir.c_str()) == 0) {
            ::execlp("wine", "wine", holder.c_str(), file, static_cast<char*>(nullptr));
        }
        ::_exit(127);
    }
    ::close(input[0]);
    ::close(output[1]);
    std::string said;
    char c = 0;
    while (said.find('\n') == std::string::npos && ::read(output[0], &c, 1) == 1) {
        said += c;
    }
    ::close(output[0]);
    if (!said.starts_with("held")) {
        ::close(input[1]);
        ::waitpid(pid, nullptr, 0);
        return {-1, -1};
    }
    return {pid, input[1]};
}

// A program that holds a game file or a report open, sharing it for
// reading alone: the real run stops with 5 where it opens the file, and the
// dry run foretells that, changing nothing; the words of both say the file
// is in use by another program. The held file is left as it was.
TEST(WindowsBuild, AFileHeldByAnotherProgramIsForetold) {
    const char* exe = windowsExe();
    if (exe == nullptr) {
        GTEST_SKIP() << NoWindowsBuild;
    }
    const auto holder =
        std::filesystem::path(exe).parent_path().parent_path() / "tests" / "qmrank_hold_file.exe";
    if (!std::filesystem::exists(holder)) {
        if (test::foreignBuildsRequired()) {
            FAIL() << holder << " is not built: the Windows build's tests make it";
        }
        GTEST_SKIP() << holder << " is not built: the Windows build's tests make it";
    }
    const struct {
        const char* file;
        const char* message;
    } cases[] = {
        {"PLAYER.QM", "Runtime error 005 at 0001:0001.\r\n"},
        {"SECTOR.QM", "Runtime error 005 at 0001:0002.\r\n"},
        {"rankings.ans", "Runtime error 005 at 0005:0001.\r\n"},
        {"rankings.txt", "Runtime error 005 at 0005:0002.\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        test::TempDir game;
        world::demoWorld().writeTo(game.path());
        test::writeBytes(game / "rankings.ans", std::vector<std::uint8_t>(100, 'o'));
        test::writeBytes(game / "rankings.txt", std::vector<std::uint8_t>(100, 'o'));
        const auto held = test::readFile(game / c.file);
        underWine(game.path(), {exe, "--version"}); // the Wine server and prefix are up
        const auto [pid, release] = holdIn(holder, game.path(), c.file);
        ASSERT_GT(pid, 0) << "the holder could not hold " << c.file;
        const auto before = test::snapshot(game.path());
        const auto dry = underWine(game.path(), {exe, "--dry-run"});
        EXPECT_EQ(test::snapshot(game.path()), before) << "the dry run changed a file";
        const auto real = underWine(game.path(), {exe});
        ::close(release);
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_EQ(real.status, 5);
        EXPECT_EQ(real.out, c.message);
        EXPECT_EQ(dry.status, real.status);
        EXPECT_EQ(dry.out, real.out);
        EXPECT_NE(dry.err.find(std::string(c.file) + " is denied: it is in use by another program"),
                  std::string::npos)
            << dry.err;
        // The real run's own words say so too.
        EXPECT_NE(
            real.err.find(std::string(c.file) + " is denied: it is in use by another program"),
            std::string::npos)
            << real.err;
        EXPECT_EQ(test::readFile(game / c.file), held);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}

// On a console (Wine makes one of a terminal) text is shown as text, not as
// its UTF-8 bytes in the console's code page: a name in an explanation and
// a name typed come out as the same characters as on Linux.
TEST(WindowsBuild, NamesShowAsThemselvesOnAConsole) {
    const char* exe = windowsExe();
    if (exe == nullptr) {
        GTEST_SKIP() << NoWindowsBuild;
    }
    if (!std::filesystem::exists("/usr/bin/script")) {
        GTEST_SKIP() << "no script(1) to give Wine a terminal";
    }
    test::TempDir game;
    world::World w;
    setShipName(w.rankedPlayer(2, 100), "Zo\x89"); // CP437 0x89 shows as ë
    w.writeTo(game.path());
    underWine(game.path(), {exe, "--version"}); // Wine's prefix, as the other tests use it
    const std::string command =
        std::string("wine '") + exe + "' --explain Zoë; wine '" + exe + "' --explain Zoé";
    const auto shown = test::runProgram("script", game.path(),
                                        test::withArguments({"-qec", command, "/dev/null"}));
    EXPECT_NE(shown.out.find("Player 2: Zoë (team 0, ROM)"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("qmrank: no player whose ship name holds 'Zoé'"), std::string::npos)
        << shown.out;
}

TEST(WindowsBuild, NamesShowOnAConsoleAndGoToAPipeAsUtf8) {
    const char* exe = givenWindowsExe();
    if (exe == nullptr) {
        GTEST_SKIP() << NoWindowsBuild;
    }
    auto world = world::demoWorld();
    setShipName(world.players[3], "Zo\x89 \x01\xB2"); // "Zoë ☺▓" in CP437
    test::TempDir linux, windows;
    world.writeTo(linux.path());
    world.writeTo(windows.path());
    const std::string expected = "Player 3: Zo\u00EB \u263A\u2593 (team 1, FED)";
    const auto onLinux = test::runQmrankIn(linux.path(), test::withArguments({"--explain", "3"}));
    EXPECT_EQ(test::lineStarting(onLinux.out, "Player 3:"), expected);
    // Into a pipe: the same UTF-8 bytes, with the line ends of Windows.
    const auto piped = underWine(windows.path(), {exe, "--explain", "3"});
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.out, test::withWindowsLineEnds(onLinux.out));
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
    EXPECT_EQ(test::lineStarting(consoled.out, "Player 3:"), expected) << consoled.out;

    // The weights file by the name it has on the disk.
    std::filesystem::rename(windows / "warcond.dat", windows / "WARCOND.DAT");
    const auto renamed = underWine(windows.path(), {exe, "--explain", "3"});
    EXPECT_EQ(test::lineStarting(renamed.out, "Weights from"),
              "Weights from WARCOND.DAT: D 10, E 25, F 5");

    const auto version = underWine(windows.path(), {exe, "--version"});
    EXPECT_EQ(test::lineStarting(version.out, "The licence"),
              "The licence is in LICENSE.txt beside qmrank.exe.");
}

const std::string Locked = "Runtime error 005 at 0001:0007.\r\n";
const std::string InUse = "Runtime error 005 at 0001:0009.\r\n";

const std::vector<std::uint8_t>& reportOf(const test::TestWorld& world) {
    static const auto report = [&] {
        test::TempDir dir;
        world.writeTo(dir.path());
        EXPECT_EQ(test::runQmrankIn(dir.path()).status, 0);
        return test::readFile(dir / "rankings.txt");
    }();
    return report;
}

// While game-holder holds the run lock's byte in each of modes, qmrank.exe
// is refused by the run lock.
void expectExeRefusedWhileTheByteIsHeld(const char* exe, const world::World& world,
                                        std::initializer_list<const char*> modes) {
    for (const char* mode : modes) {
        SCOPED_TRACE(mode);
        test::TempDir dir;
        world.writeTo(dir.path());
        const test::Holder holder(dir / "PLAYER.QM", mode);
        const auto refused = underWine(dir.path(), {exe});
        EXPECT_EQ(refused.status, 5);
        EXPECT_EQ(refused.out, Locked);
    }
}

// A Linux run and a qmrank.exe run under Wine on one game: whichever holds
// the run lock keeps the other out, so the fighter bonus is never counted
// twice.
TEST(WindowsBuild, AndTheLinuxBuildKeepEachOtherOut) {
    const char* exe = windowsExe();
    if (exe == nullptr) {
        GTEST_SKIP() << NoWindowsBuild;
    }
    const auto world = test::smallWorld();
    const std::vector<std::string> linuxRun = {test::qmrankBinary()}, wineRun = {"wine", exe};
    for (const auto& [first, second] : {std::pair{linuxRun, wineRun}, {wineRun, linuxRun}}) {
        SCOPED_TRACE(first.front() + " first");
        test::TempDir dir;
        world.writeTo(dir.path());
        test::RunHeldAtItsPage held(dir.path(), reportOf(world), first);
        ASSERT_TRUE(held.held()) << "the first run was not held at its page";
        const auto during = test::snapshot(dir.path());
        const auto refused =
            second.size() == 1 ? test::runQmrankIn(dir.path()) : underWine(dir.path(), {exe});
        EXPECT_EQ(refused.status, 5);
        EXPECT_EQ(refused.out, Locked);
        EXPECT_NE(refused.err.find("another qmrank is at work on this game"), std::string::npos)
            << refused.err;
        EXPECT_EQ(test::snapshot(dir.path()), during);
        EXPECT_EQ(held.release(), 0);
    }
    // The byte as each build locks it, held by another process.
    expectExeRefusedWhileTheByteIsHeld(exe, world, {"posix-run-lock", "ofd-run-lock"});
}

// A view of either build beside a view of the other, held at its page:
// each sees the other's share as a view's and runs whole. A Linux
// program's read lock on the run lock's byte refuses a qmrank.exe run; its
// view cannot foretell that under Wine, which locks through a handle open
// for reading with a read lock on the Linux side, one that meets no
// other reader (the Windows unit tests hold a Windows reader against it).
TEST(WindowsBuild, ViewsOfBothBuildsShareTheGameAndAReaderRefusesARun) {
    const char* exe = windowsExe();
    if (exe == nullptr) {
        GTEST_SKIP() << NoWindowsBuild;
    }
    const auto world = test::smallWorld();
    const std::vector<std::string> linuxView = {test::qmrankBinary(), "--dry-run"},
                                   wineView = {"wine", exe, "--dry-run"};
    for (const auto& [first, second] : {std::pair{linuxView, wineView}, {wineView, linuxView}}) {
        SCOPED_TRACE(first.front() + " first");
        test::TempDir dir;
        world.writeTo(dir.path());
        test::RunHeldAtItsPage held(dir.path(), {}, first);
        ASSERT_TRUE(held.held()) << "the first view was not held at its page";
        const auto beside = second.size() == 2
                                ? test::runQmrankIn(dir.path(), test::withArguments({"--dry-run"}))
                                : underWine(dir.path(), {exe, "--dry-run"});
        EXPECT_EQ(beside.status, 0) << beside.err;
        EXPECT_EQ(held.release(), 0);
    }
    expectExeRefusedWhileTheByteIsHeld(exe, world, {"posix-run-read", "ofd-run-read"});
}

struct WineHolder {
    const char* what;
    bool windows; // game-holder.exe under Wine, else the Linux game-holder
    const char* mode;
    const char* file;
    const char* words; // the holder in the refusal's words; none: it runs
};

// What Wine can hold: opens by Windows programs of the same Wine server,
// and byte-range locks of both (a Linux program's write lock; a read lock
// is not met, as Wine locks a handle open for reading with a read lock).
// A Linux program's open for writing is not seen by Wine at all.
TEST(WindowsBuild, SeesAGameInUseUnderWine) {
    const char* exe = windowsExe();
    if (exe == nullptr) {
        GTEST_SKIP() << NoWindowsBuild;
    }
    const auto windowsHolder =
        std::filesystem::path(exe).parent_path().parent_path() / "tests" / "game-holder.exe";
    const std::string openWords = " is open for writing in another program (Windows does not "
                                  "say which)";
    const std::string lockWords = " has a record lock held by another program (Windows does not "
                                  "say which)";
    const std::string player = "PLAYER.QM" + openWords, sector = "SECTOR.QM" + openWords,
                      locked = "PLAYER.QM" + lockWords;
    const WineHolder cases[] = {
        {"PLAYER.QM open for writing", true, "write", "PLAYER.QM", player.c_str()},
        {"SECTOR.QM open for writing", true, "write", "SECTOR.QM", sector.c_str()},
        {"PLAYER.QM open for reading", true, "read", "PLAYER.QM", nullptr},
        {"a lock on record 9", true, "lock", "PLAYER.QM", locked.c_str()},
        {"a Linux OFD lock on record 9", false, "ofd-record-rw", "PLAYER.QM", locked.c_str()},
        {"a Linux POSIX lock on record 9", false, "posix-record-rw", "PLAYER.QM", locked.c_str()},
    };
    const auto world = test::smallWorld();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        world.writeTo(dir.path());
        const auto before = test::snapshot(dir.path());
        const auto holder = c.windows
                                ? std::make_unique<test::Holder>(
                                      std::vector<std::string>{"wine", windowsHolder.string()},
                                      dir / c.file, c.mode)
                                : std::make_unique<test::Holder>(dir / c.file, c.mode);
        const auto dry = underWine(dir.path(), {exe, "--dry-run"});
        const auto real = underWine(dir.path(), {exe});
        if (c.words == nullptr) {
            EXPECT_EQ(real.status, 0);
            EXPECT_EQ(dry.status, 0);
            continue;
        }
        EXPECT_EQ(real.status, 5);
        EXPECT_EQ(real.out, InUse);
        const auto words = [&](const std::string& speaker, const char* stop) {
            return speaker + ": " + stop +
                   " because the game is in use by another program, before writing anything: " +
                   c.words + ".\r\n" + speaker +
                   ": run qmrank when no caller is in the game, or with --wait SECONDS.\r\n";
        };
        EXPECT_EQ(real.err, words("qmrank", "stopped"));
        EXPECT_EQ(test::snapshot(dir.path()), before);
        EXPECT_EQ(dry.status, real.status);
        EXPECT_EQ(dry.out, real.out);
        EXPECT_EQ(dry.err, words("qmrank --dry-run", "the run would stop"));
        if (c.windows) { // the Linux build sees the Wine server's open or lock
            EXPECT_EQ(test::runQmrankIn(dir.path()).out, InUse);
        }
    }
}

TEST(WindowsBuild, WaitsForAGameInUseUnderWine) {
    const char* exe = windowsExe();
    if (exe == nullptr) {
        GTEST_SKIP() << NoWindowsBuild;
    }
    const auto world = test::smallWorld();
    {
        test::TempDir dir;
        world.writeTo(dir.path());
        test::Holder holder(dir / "PLAYER.QM", "ofd-record-rw");
        const auto run =
            test::runLettingGoWhileItWaits({"wine", exe, "--wait", "20"}, dir.path(), holder);
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(run.err.find("qmrank: the game is no longer in use; the run goes on\r\n"),
                  std::string::npos)
            << run.err;
        EXPECT_EQ(test::readFile(dir / "rankings.txt"), reportOf(world));
    }
    test::TempDir dir;
    world.writeTo(dir.path());
    const auto before = test::snapshot(dir.path());
    const test::Holder holder(dir / "PLAYER.QM", "ofd-record-rw");
    const auto start = std::chrono::steady_clock::now();
    const auto run = underWine(dir.path(), {exe, "--wait", "3"});
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    EXPECT_EQ(run.status, 5);
    EXPECT_EQ(run.out, InUse);
    EXPECT_EQ(test::snapshot(dir.path()), before);
}

} // namespace
} // namespace qm
