// The Windows qmrank.exe, run under Wine, leaves byte-identical files,
// progress lines, messages and statuses to the Linux build on the same games.
#include "holder.h"
#include "program.h"
#include "test_world.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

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
// prefix is still being set up, or on a loaded machine, sometimes with
// "Application could not be started"), and then the start is made again.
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

test::ProgramResult underWine(const std::filesystem::path& dir, std::vector<std::string> args) {
    useWineBeside(args.front());
    const auto start = [&] { return test::runProgram("wine", dir, test::withArguments(args)); };
    // Wine says so, when it says anything, in words qmrank never prints.
    const auto notStarted = [](const test::ProgramResult& r) {
        const std::string said = "Application could not be started";
        return r.status == 1 && ((r.out.empty() && r.err.empty()) || r.out.starts_with(said) ||
                                 r.err.starts_with(said));
    };
    auto result = start();
    for (int again = 0; again < 3 && notStarted(result); ++again) {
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

// The Linux build's words as the Windows build gives them: the Windows host
// cannot tell a directory from other refusals of access, so its words list
// the causes; its help names /? and README.txt instead of the man page.
std::string asOnWindows(std::string text) {
    const auto swap = [&text](const std::string& from, const std::string& to) {
        if (const auto at = text.find(from); at != std::string::npos) {
            text.replace(at, from.size(), to);
        }
    };
    swap("warcond.dat is a directory.\n"
         "qmrank: put the file warcond.dat in place of the directory, from a copy of the game.\n",
         "access to warcond.dat is denied (read-only, a directory, or a link to one of the "
         "game's files).\n"
         "qmrank: make warcond.dat a plain file the user who runs qmrank may read.\n");
    swap("qmrank --help | -h | --version\n", "qmrank --help | -h | /? | --version\n");
    swap("The man page qmrank(1) lists every status and every\nfailure location.\n",
         "README.txt beside qmrank.exe lists\n"
         "every status; qmrank --dry-run says in words where a run would stop and why.\n");
    return withWindowsLineEnds(text);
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
        {"a directory in place of warcond.dat", world::demoWorld(),
         [](const auto& dir) {
             remove(dir, "warcond.dat");
             std::filesystem::create_directory(dir / "warcond.dat");
         }},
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
        EXPECT_EQ(actual.err, asOnWindows(expected.err));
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
                             {"--html", "nodir/page.html"},
                             {"--dry-run", "--utf8", "nodir/page.txt"},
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
                                  : asOnWindows(expected.out));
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

// A new name reached through a linked directory and through the directory
// itself is one file on both systems, refused before anything is opened;
// the same name in two directories is two.
TEST(WindowsBuild, KnowsANewPageByItsDirectory) {
    const char* exe = std::getenv("QMRANK_WINDOWS_EXE");
    if (exe == nullptr || *exe == '\0') {
        GTEST_SKIP()
            << "QMRANK_WINDOWS_EXE is not set: no Windows build to compare (run-tests sets it)";
    }
    for (const auto& pages : {std::vector<std::string>{"--html", "w/a", "--utf8", "wl/a"},
                              {"--html", "w/a", "--utf8", "v/a"}}) {
        SCOPED_TRACE(pages.back());
        test::TempDir linux, windows;
        for (const auto* dir : {&linux, &windows}) {
            world::demoWorld().writeTo(dir->path());
            std::filesystem::create_directory(dir->path() / "w");
            std::filesystem::create_directory(dir->path() / "v");
            std::filesystem::create_directory_symlink("w", dir->path() / "wl");
        }
        const auto expected = test::runQmrankIn(linux.path(), test::withArguments(pages));
        auto args = pages;
        args.insert(args.begin(), exe);
        const auto actual = underWine(windows.path(), args);
        EXPECT_EQ(expected.status, pages.back() == "wl/a" ? 64 : 0);
        EXPECT_EQ(actual.status, expected.status);
        EXPECT_EQ(actual.out, withWindowsLineEnds(expected.out));
        EXPECT_EQ(actual.err, withWindowsLineEnds(expected.err));
        EXPECT_EQ(test::snapshot(windows.path()), test::snapshot(linux.path()));
    }
}

// The Windows build to try, with Wine set up for it, or nullptr.
const char* windowsExe() {
    const char* exe = std::getenv("QMRANK_WINDOWS_EXE");
    if (exe == nullptr || *exe == '\0') {
        return nullptr;
    }
    useWineBeside(exe);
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

// Each page target, in a real run and a dry run of qmrank.exe under Wine:
// the status and the failure message are the same in both, a page that is
// written holds what the Linux build writes, and a refused page or game file
// is left as it was.
TEST(WindowsBuild, EachPageTargetInARealRunAndADryRun) {
    const char* exe = windowsExe();
    if (exe == nullptr) {
        GTEST_SKIP()
            << "QMRANK_WINDOWS_EXE is not set: no Windows build to compare (run-tests sets it)";
    }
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
    const std::vector<PageTarget> targets = {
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
         "Runtime error 003 at 0005:0008.\r\n"},
        {"a name of 300 characters",
         {"--utf8", std::string(300, 'n')},
         3,
         "Runtime error 003 at 0005:0009.\r\n"},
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
         "Runtime error 005 at 0005:0008.\r\n"},
        {"SECTOR.QM in other case",
         {"--utf8", "Sector.qm"},
         5,
         "Runtime error 005 at 0005:0009.\r\n"},
        {"PORT.QM in other case", {"--html", "port.QM"}, 5, "Runtime error 005 at 0005:0008.\r\n"},
        {"warcond.dat in other case",
         {"--html", "WARCOND.DAT"},
         5,
         "Runtime error 005 at 0005:0008.\r\n"},
        {"rankings.ans in other case",
         {"--html", "RANKINGS.ANS"},
         5,
         "Runtime error 005 at 0005:0008.\r\n"},
        {"rankings.txt in other case",
         {"--utf8", "Rankings.Txt"},
         5,
         "Runtime error 005 at 0005:0009.\r\n"},
        // Before any report exists a dry run meets only the name; the real
        // run has made rankings.txt by then.
        {"rankings.txt through a link to the game's directory",
         {"--html", "self\\rankings.txt"},
         5,
         "Runtime error 005 at 0005:0008.\r\n",
         "",
         [](const auto& dir) { std::filesystem::create_directory_symlink(".", dir / "self"); }},
        {"RANKINGS.ANS through a link to the game's directory",
         {"--utf8", "self\\RANKINGS.ANS"},
         5,
         "Runtime error 005 at 0005:0009.\r\n",
         "",
         [](const auto& dir) { std::filesystem::create_directory_symlink(".", dir / "self"); }},
        {"rankings.txt in another directory",
         {"--html", "other\\rankings.txt"},
         0,
         "other/rankings.txt",
         "html",
         [](const auto& dir) { std::filesystem::create_directory(dir / "other"); }},
        {"a read-only page",
         {"--html", "page.html"},
         5,
         "Runtime error 005 at 0005:0008.\r\n",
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
    // What the Linux build writes for the same game, the expected pages.
    test::TempDir linux;
    world::demoWorld().writeTo(linux.path());
    ASSERT_EQ(test::runQmrankIn(linux.path(),
                                test::withArguments({"--html", "page.html", "--utf8", "page.txt"}))
                  .status,
              0);
    const std::map<std::string, std::vector<std::uint8_t>> expected = {
        {"html", bytesOf(linux / "page.html")}, {"utf8", bytesOf(linux / "page.txt")}};
    for (const auto& target : targets) {
        SCOPED_TRACE(target.what);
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
        GTEST_SKIP()
            << "QMRANK_WINDOWS_EXE is not set: no Windows build to compare (run-tests sets it)";
    }
    const auto holder =
        std::filesystem::path(exe).parent_path().parent_path() / "tests" / "qmrank_hold_file.exe";
    if (!std::filesystem::exists(holder)) {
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
        GTEST_SKIP()
            << "QMRANK_WINDOWS_EXE is not set: no Windows build to compare (run-tests sets it)";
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

// A Linux run and a qmrank.exe run under Wine on one game: whichever holds
// the run lock keeps the other out, so the fighter bonus is never counted
// twice.
TEST(WindowsBuild, AndTheLinuxBuildKeepEachOtherOut) {
    const char* exe = windowsExe();
    if (exe == nullptr) {
        GTEST_SKIP() << "QMRANK_WINDOWS_EXE is not set: no Windows build (run-tests sets it)";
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
    for (const char* mode : {"posix-run-lock", "ofd-run-lock"}) {
        SCOPED_TRACE(mode);
        test::TempDir dir;
        world.writeTo(dir.path());
        const test::Holder holder(dir / "PLAYER.QM", mode);
        const auto refused = underWine(dir.path(), {exe});
        EXPECT_EQ(refused.status, 5);
        EXPECT_EQ(refused.out, Locked);
    }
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
        GTEST_SKIP() << "QMRANK_WINDOWS_EXE is not set: no Windows build (run-tests sets it)";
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
            return speaker + ": " + stop + " finding the game in use, before the run: " + c.words +
                   ".\r\n" + speaker +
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
        GTEST_SKIP() << "QMRANK_WINDOWS_EXE is not set: no Windows build (run-tests sets it)";
    }
    const auto world = test::smallWorld();
    {
        test::TempDir dir;
        world.writeTo(dir.path());
        test::Holder holder(dir / "PLAYER.QM", "ofd-record-rw");
        const auto run =
            test::runLettingGoWhileItWaits({"wine", exe, "--wait", "20"}, dir.path(), holder);
        EXPECT_EQ(run.status, 0);
        EXPECT_NE(run.err.find("qmrank: the game is free; the run goes on\r\n"), std::string::npos)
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
