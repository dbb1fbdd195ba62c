// The words a sysop reads, whole: what a failed run says after its message,
// what --quiet leaves, the weights file's warnings, a failed view in JSON,
// the options' spellings and an answer that cannot be written.
#include "expected_report.h"
#include "program.h"
#include "test_world.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace qm {
namespace {

using nlohmann::json;

const std::string ProgressLines = test::progressText();

const std::string TextReportDenied =
    "qmrank: stopped creating rankings.txt: access to rankings.txt is denied (read-only, a "
    "directory, a link to one of the game's files or to the other report, a directory that "
    "cannot be written, or append-only or immutable: see lsattr).\n"
    "qmrank: make rankings.txt a file the user who runs qmrank may write, without the "
    "append-only or immutable attribute (chattr -a -i), in a directory it may write.\n";

const std::string InTheGamesDirectory =
    "qmrank: run qmrank in the game's directory, the one that holds PLAYER.QM, SECTOR.QM and "
    "PORT.QM.\n";

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

test::ProgramResult runIn(const test::TempDir& dir, std::vector<std::string> arguments = {}) {
    return test::runQmrankIn(dir.path(), test::withArguments(std::move(arguments)));
}

struct Failing {
    const char* what;
    std::function<void(const std::filesystem::path&)> spoil;
    std::string out, err;
    std::vector<std::string> arguments = {};
};

TEST(Words, ARealRunsFailureSaysWhatHappenedAndWhatToDo) {
    const Failing cases[] = {
        {"an empty directory",
         [](const auto& dir) {
             for (const char* name : {"PLAYER.QM", "SECTOR.QM", "PORT.QM", "warcond.dat"}) {
                 std::filesystem::remove(dir / name);
             }
         },
         "Runtime error 002 at 0001:0001.\r\n",
         "qmrank: stopped opening PLAYER.QM: PLAYER.QM is missing.\n" + InTheGamesDirectory},
        {"no warcond.dat", [](const auto& dir) { std::filesystem::remove(dir / "warcond.dat"); },
         "Runtime error 002 at 0003:0001.\r\n",
         "qmrank: stopped opening warcond.dat: warcond.dat is missing.\n"
         "qmrank: put the weights file warcond.dat in the game's directory beside PLAYER.QM.\n"},
        {"PLAYER.QM of 10,000 bytes",
         [](const auto& dir) { std::filesystem::resize_file(dir / "PLAYER.QM", 10000); },
         "Runtime error 100 at 0004:0002.\r\n",
         test::progressText(3) +
             "qmrank: stopped reading a player for its base value: PLAYER.QM is 10,000 bytes; it "
             "must hold 81 records of 202 bytes (16,362 bytes).\n"
             "qmrank: put back PLAYER.QM from a copy of the game: this one is cut short or not the "
             "game's.\n"},
        {"PLAYER.QM without a player record",
         [](const auto& dir) { std::filesystem::resize_file(dir / "PLAYER.QM", 300); },
         "Runtime error 100 at 0004:0002.\r\n",
         test::progressText(3) +
             "qmrank: stopped reading a player for its base value: PLAYER.QM is 300 bytes; it must "
             "hold 81 records of 202 bytes (16,362 bytes).\n"
             "qmrank: put back PLAYER.QM from a copy of the game: this one is cut short or not the "
             "game's.\n"},
        {"an empty PLAYER.QM",
         [](const auto& dir) { std::filesystem::resize_file(dir / "PLAYER.QM", 0); },
         "Runtime error 100 at 0004:0002.\r\n",
         test::progressText(3) +
             "qmrank: stopped reading a player for its base value: PLAYER.QM is 0 bytes; it must "
             "hold 81 records of 202 bytes (16,362 bytes).\n"
             "qmrank: put back PLAYER.QM from a copy of the game: this one is cut short or not the "
             "game's.\n"},
        {"a short player.qm and a WARCOND.DAT cut short, named as on the disk",
         [](const auto& dir) {
             std::filesystem::rename(dir / "PLAYER.QM", dir / "player.qm");
             std::filesystem::resize_file(dir / "player.qm", 300);
             std::filesystem::remove(dir / "warcond.dat");
             const std::string weights = "x\r\n1O\r\n";
             test::writeBytes(dir / "WARCOND.DAT",
                              std::vector<std::uint8_t>(weights.begin(), weights.end()));
         },
         "Runtime error 100 at 0004:0002.\r\n",
         test::progressText(3) +
             "qmrank: warning: line 2 of WARCOND.DAT (weight D), \"1O\", is read as 1: the number "
             "stops at 'O'.\n"
             "qmrank: warning: line 3 of WARCOND.DAT (weight E) is empty or missing, and is read "
             "as "
             "0.\n"
             "qmrank: warning: line 4 of WARCOND.DAT (weight F) is empty or missing, and is read "
             "as "
             "0.\n"
             "qmrank: stopped reading a player for its base value: player.qm is 300 bytes; it must "
             "hold 81 records of 202 bytes (16,362 bytes).\n"
             "qmrank: put back player.qm from a copy of the game: this one is cut short or not the "
             "game's.\n"},
        {"a directory for rankings.txt",
         [](const auto& dir) { std::filesystem::create_directory(dir / "rankings.txt"); },
         "Runtime error 005 at 0005:0002.\r\n",
         ProgressLines +
             "qmrank: stopped creating rankings.txt: rankings.txt is a directory.\n"
             "qmrank: move the directory rankings.txt out of the way, so that the run can write "
             "the report there.\n"},
        {"rankings.txt a link that leads nowhere",
         [](const auto& dir) { std::filesystem::create_symlink("nodir/x", dir / "rankings.txt"); },
         "Runtime error 002 at 0005:0002.\r\n",
         ProgressLines + "qmrank: stopped creating rankings.txt: rankings.txt cannot be made: "
                         "its name is a link that leads nowhere, or files have its name in other "
                         "cases and none exactly.\n"
                         "qmrank: remove the link or the files of other cases, or make the link "
                         "lead to a directory that exists.\n"},
        {"a socket for rankings.txt",
         [](const auto& dir) {
             const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
             ::sockaddr_un address{};
             address.sun_family = AF_UNIX;
             const std::string path = (dir / "rankings.txt").string();
             ASSERT_LT(path.size(), sizeof address.sun_path);
             std::copy(path.begin(), path.end(), address.sun_path);
             ASSERT_EQ(::bind(fd, reinterpret_cast<const ::sockaddr*>(&address), sizeof address),
                       0);
             ::close(fd);
         },
         "Runtime error 152 at 0005:0002.\r\n",
         ProgressLines + "qmrank: stopped creating rankings.txt: the drive is not ready (a FIFO "
                         "with no reader, or a socket, which no program opens as a file).\n"
                         "qmrank: put a plain file in place of rankings.txt and run again.\n"},
        {"rankings.txt a hard link of rankings.ans",
         [](const auto& dir) {
             test::writeBytes(dir / "rankings.ans", {'o'});
             std::filesystem::create_hard_link(dir / "rankings.ans", dir / "rankings.txt");
         },
         "Runtime error 005 at 0005:0002.\r\n", ProgressLines + TextReportDenied},
        {"rankings.txt a link to rankings.ans",
         [](const auto& dir) {
             test::writeBytes(dir / "rankings.ans", {'o'});
             std::filesystem::create_symlink("rankings.ans", dir / "rankings.txt");
         },
         "Runtime error 005 at 0005:0002.\r\n", ProgressLines + TextReportDenied},
        {"rankings.txt a link to rankings.ans, which the run makes",
         [](const auto& dir) {
             std::filesystem::create_symlink("rankings.ans", dir / "rankings.txt");
         },
         "Runtime error 005 at 0005:0002.\r\n", ProgressLines + TextReportDenied},
        {"two PLAYER.QM in other cases",
         [](const auto& dir) {
             std::filesystem::rename(dir / "PLAYER.QM", dir / "player.qm");
             std::filesystem::copy_file(dir / "player.qm", dir / "Player.QM");
         },
         "Runtime error 002 at 0001:0001.\r\n",
         "qmrank: stopped opening PLAYER.QM: no file is named PLAYER.QM, and several differ "
         "from it only in case: Player.QM, player.qm.\n"
         "qmrank: keep one of them and run again.\n"},
        {"a directory for PORT.QM",
         [](const auto& dir) {
             std::filesystem::remove(dir / "PORT.QM");
             std::filesystem::create_directory(dir / "PORT.QM");
         },
         "Runtime error 005 at 0001:0003.\r\n",
         "qmrank: stopped opening PORT.QM: PORT.QM is a directory.\n"
         "qmrank: put the file PORT.QM in place of the directory, from a copy of the game.\n"},
        // A file the command line names is named as it was given.
        {"a page in a directory that is missing",
         [](const auto&) {},
         "Runtime error 003 at 0005:0015.\r\n",
         "qmrank: stopped looking at where the web page goes, before the game is changed: a "
         "directory on the path to the --html file 'web/page.html' is not found or is not a "
         "directory, or its links go round in a loop.\n"
         "qmrank: give the page a path whose directories exist.\n",
         {"--html", "web/page.html"}},
        // Only what the write alone meets comes once the game is complete.
        {"a page on a full device",
         [](const auto&) {},
         "Runtime error 101 at 0005:0008.\r\n",
         ProgressLines + "qmrank: stopped writing the web page, after the reports and PLAYER.QM "
                         "are complete: the disk is full, or the page would pass the limit on "
                         "file size (see ulimit -f).\n"
                         "qmrank: free some space on the disk, or raise the limit, and run "
                         "again.\n",
         {"--html", "/dev/full"}},
        {"a history that is a directory",
         [](const auto& dir) { std::filesystem::create_directory(dir / "board.jsonl"); },
         "Runtime error 005 at 0005:000C.\r\n",
         "qmrank: stopped opening the history and reading its last line, before the game is "
         "changed: the --history file 'board.jsonl' is a directory.\n"
         "qmrank: give --history the path of a file in that directory, or of a new one.\n",
         {"--history", "board.jsonl"}},
        {"a history that a later run would take for the weights",
         [](const auto&) {},
         "Runtime error 005 at 0005:000C.\r\n",
         "qmrank: stopped opening the history and reading its last line, before the game is "
         "changed: the --history file 'WARCOND.DAT' is one of the game's files or reports, or a "
         "name that a later run would take for one.\n"
         "qmrank: give --history a file of its own, apart from the game's files and reports.\n",
         {"--history", "WARCOND.DAT"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir real, viewed;
        for (const auto* dir : {&real, &viewed}) {
            world::demoWorld().writeTo(dir->path());
            c.spoil(dir->path());
        }
        const auto run = runIn(real, c.arguments);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
        EXPECT_EQ(run.status, std::stoi(c.out.substr(14, 3)));
        // The dry run foresees it in the same words.
        auto dryArguments = c.arguments;
        dryArguments.insert(dryArguments.begin(), "--dry-run");
        const auto dry = runIn(viewed, dryArguments);
        EXPECT_EQ(dry.out, c.out);
        const std::string words = c.err.substr(c.err.find("qmrank: "));
        EXPECT_TRUE(dry.err.ends_with(
            replaced(replaced(words, "qmrank: stopped", "qmrank --dry-run: the run would stop"),
                     "qmrank: ", "qmrank --dry-run: ")))
            << dry.err;
    }
}

TEST(Words, QuietLeavesOutTheProgressLinesOnly) {
    test::TempDir quiet, loud;
    world::demoWorld().writeTo(quiet.path());
    world::demoWorld().writeTo(loud.path());
    const auto ran = runIn(quiet, {"--quiet"});
    EXPECT_EQ(ran.status, 0);
    EXPECT_EQ(ran.out, "");
    EXPECT_EQ(ran.err, "");
    EXPECT_EQ(runIn(loud).err, ProgressLines);
    EXPECT_EQ(test::snapshot(quiet.path()), test::snapshot(loud.path()));

    const auto dry = runIn(quiet, {"--dry-run", "--quiet"});
    const auto report = test::readFile(quiet / "rankings.txt");
    EXPECT_EQ(dry.out, std::string(report.begin(), report.end()));
    EXPECT_EQ(dry.err, "Dry run: 0 player records would change; nothing was written.\n");

    std::filesystem::remove(quiet / "PORT.QM");
    const auto failed = runIn(quiet, {"--quiet"});
    EXPECT_EQ(failed.status, 2);
    EXPECT_EQ(failed.out, "Runtime error 002 at 0001:0003.\r\n");
    EXPECT_EQ(failed.err,
              "qmrank: stopped opening PORT.QM: PORT.QM is missing.\n" + InTheGamesDirectory);
}

struct OddWeights {
    const char* file;  // as the sysop wrote it
    const char* plain; // what it is read as, written plainly
    std::string warnings;
};

TEST(Words, WeightsReadOtherwiseThanWrittenAreWarnedOfAndChangeNothingElse) {
    const OddWeights cases[] = {
        {"x\r\n1O\r\n\t10\r\nfive\r\n", "x\r\n1\r\n0\r\n0\r\n",
         "qmrank: warning: line 2 of warcond.dat (weight D), \"1O\", is read as 1: the number "
         "stops at 'O'.\n"
         "qmrank: warning: line 3 of warcond.dat (weight E), \"\\t10\", is read as 0: no number "
         "begins it: it starts with a tab (only spaces may come before a number).\n"
         "qmrank: warning: line 4 of warcond.dat (weight F), \"five\", is read as 0: no number "
         "begins it: it starts with 'f'.\n"},
        {"x\n25\n-3\n16\n", "x\r\n0\r\n0\r\n0\r\n",
         "qmrank: warning: line 1 of warcond.dat, \"x\\n25\\n-3\\n16\\n\", holds a line end of "
         "LF alone, and only CR ends a line: the weights are read as D 0, E 0, F 0; save "
         "warcond.dat with CR LF line ends.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        test::TempDir odd, plain;
        auto world = world::demoWorld();
        world.weights = c.file;
        world.writeTo(odd.path());
        world.weights = c.plain;
        world.writeTo(plain.path());
        const auto warned = runIn(odd);
        const auto expected = runIn(plain);
        EXPECT_EQ(warned.status, 0);
        EXPECT_EQ(warned.out, expected.out);
        EXPECT_EQ(expected.err, ProgressLines);
        EXPECT_EQ(warned.err, ProgressLines + c.warnings);
        for (const char* file :
             {"PLAYER.QM", "SECTOR.QM", "PORT.QM", "rankings.ans", "rankings.txt"}) {
            EXPECT_EQ(test::readFile(odd / file), test::readFile(plain / file)) << file;
        }
        // The explanation of a ranked player lists each warning among its
        // reasons.
        const json players = json::parse(runIn(odd, {"--explain", "--json"}).out)["players"];
        const auto computed = std::find_if(players.begin(), players.end(), [](const json& p) {
            return p["ranked"] == true && p["exempt"] == false;
        });
        ASSERT_NE(computed, players.end());
        const auto explained =
            runIn(odd, {"--explain", std::to_string((*computed)["player"].get<int>())});
        EXPECT_EQ(explained.err, "");
        const std::string reasons = replaced(c.warnings, "qmrank: warning: ", "  - the weights: ");
        // Each line fits 80 columns: a longer one goes on, indented, on the next.
        EXPECT_NE(replaced(explained.out, "\n    ", " ").find(replaced(reasons, ".\n", "\n")),
                  std::string::npos)
            << explained.out;
        // The table shows them once, between the weights and the rows,
        // whose notes stay each player's own.
        const std::string table = runIn(odd, {"--explain"}).out;
        const std::size_t first = table.find("\n\n") + 2;
        EXPECT_EQ(replaced(table.substr(first, table.find("\n\n", first) + 1 - first), "\n  ", " "),
                  replaced(c.warnings, "qmrank: warning: ", "Warning: "))
            << table;
        EXPECT_EQ(table.find("the weights: "), std::string::npos) << table;
    }
}

TEST(Words, AFailedViewInJsonIsOneDocument) {
    test::TempDir empty;
    for (const char* view : {"--explain", "--dry-run"}) {
        SCOPED_TRACE(view);
        const auto result = runIn(empty, {view, "--json"});
        EXPECT_EQ(result.status, 2);
        const json document = json::parse(result.out);
        EXPECT_EQ(document, json({{"status", 2},
                                  {"location", "0001:0001"},
                                  {"message", "Runtime error 002 at 0001:0001."},
                                  {"words", "The run would stop opening PLAYER.QM: PLAYER.QM is "
                                            "missing. Run qmrank in the game's directory, the "
                                            "one that holds PLAYER.QM, SECTOR.QM and PORT.QM."}}));
    }
}

TEST(Words, OptionsTakeTheirValueAfterAnEqualsSignAndPlayersAfterTheEnd) {
    test::TempDir dir;
    auto world = world::demoWorld();
    setShipName(world.rankedPlayer(79, 1234), "-Ace");
    world.writeTo(dir.path());
    const auto named = runIn(dir, {"--explain", "--", "-Ace"});
    EXPECT_EQ(named.status, 0) << named.err;
    EXPECT_NE(named.out.find("\n\nPlayer 79: -Ace (team 0, ROM)\n"), std::string::npos)
        << named.out;
    const auto refused = runIn(dir, {"--explain", "-Ace"});
    EXPECT_EQ(refused.status, 64);
    EXPECT_EQ(refused.err, "qmrank: unknown option '-Ace' (see qmrank --help)\n");

    ASSERT_EQ(runIn(dir, {"--dry-run", "--html=equals.html"}).status, 0);
    ASSERT_EQ(runIn(dir, {"--dry-run", "--html", "apart.html"}).status, 0);
    EXPECT_EQ(test::readFile(dir / "equals.html"), test::readFile(dir / "apart.html"));
}

int intoFullDevice(const test::TempDir& dir, const std::string& arguments, std::string& err) {
    const auto result =
        test::runProgram("/bin/sh", dir.path(),
                         test::withArguments({"-c", "exec \"" + test::qmrankBinary().string() +
                                                        "\" " + arguments + " > /dev/full"}));
    err = result.err;
    return result.status;
}

TEST(Words, AViewThatCannotBeWrittenSaysSo) {
    test::TempDir dir;
    world::demoWorld().writeTo(dir.path());
    std::string err;
    const std::string summary = runIn(dir, {"--dry-run", "--quiet"}).err;
    EXPECT_TRUE(summary.starts_with("Dry run: ")) << summary;
    EXPECT_EQ(intoFullDevice(dir, "--dry-run --quiet", err), 74);
    EXPECT_EQ(err, summary + "qmrank: the dry run could not be written to standard output\n");
    EXPECT_EQ(intoFullDevice(dir, "--explain", err), 74);
    EXPECT_EQ(err, "qmrank: the explanations could not be written to standard output\n");
    EXPECT_EQ(intoFullDevice(dir, "--explain --json 3", err), 74);
    EXPECT_EQ(err, "qmrank: the explanations could not be written to standard output\n");
}

TEST(Words, TheProgramsOwnLinesEndInLineFeedsAlone) {
    test::TempDir dir;
    world::demoWorld().writeTo(dir.path());
    for (const auto& arguments : {std::vector<std::string>{"--help"},
                                  {"--version"},
                                  {"--explain"},
                                  {"--explain", "--json"},
                                  {"--bogus"}}) {
        const auto result = runIn(dir, arguments);
        EXPECT_EQ((result.out + result.err).find('\r'), std::string::npos) << arguments.front();
        EXPECT_FALSE((result.out + result.err).empty());
    }
}

} // namespace
} // namespace qm
