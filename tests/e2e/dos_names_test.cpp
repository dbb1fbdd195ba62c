// A game directory copied from DOS works as it is: each of the six file
// names is found in any case, an old report in other case is emptied and
// rewritten with no twin beside it, the name as spelt wins when both are
// there, and several names that differ only in case are never guessed
// between.
#include "expected_report.h"
#include "program.h"
#include "test_world.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace qm {
namespace {

using test::Snapshot;
using Spellings = std::map<std::string, std::string>; // exact name -> name on disk

// Runs the program in temporary directories whose file names are respelled, then compares whole
// directory snapshots. A map from exact name to spelling drives both sides of the first test: one
// helper lays the files out by it, another renames the reference snapshot by it, so one comparison
// covers names and bytes. The other tests put several spellings side by side, which needs a file
// system that tells case apart.
const char* const AllNames[] = {"PLAYER.QM",   "SECTOR.QM",    "PORT.QM",
                                "warcond.dat", "rankings.ans", "rankings.txt"};

// The cast to unsigned char matters because toupper is undefined for a negative char.
std::string upper(std::string name) {
    for (auto& c : name) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return name;
}

std::string lower(std::string name) {
    for (auto& c : name) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return name;
}

// The index counts the dot too, so PLAYER.QM becomes PlAyEr.qM and rankings.txt becomes
// RaNkInGs.tXt.
std::string mixed(std::string name) {
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        name[i] = static_cast<char>(i % 2 == 0 ? std::toupper(c) : std::tolower(c));
    }
    return name;
}

// The prefix is matched in lower case, so this takes the exact name, not a respelled one:
// RANKINGS.TXT would give false.
bool isReport(const std::string& name) {
    return name.starts_with("rankings");
}

// The world with its files, and old reports longer than the new ones, under
// the given names.
void writeSpelled(const world::World& world, const std::filesystem::path& dir,
                  const Spellings& spellings) {
    world.writeTo(dir);
    for (const auto& [exact, spelled] : spellings) {
        if (isReport(exact)) {
            // If the run wrote over these bytes without emptying the file first, a tail of 'o'
            // would show up in the snapshot.
            test::writeBytes(dir / spelled, std::vector<std::uint8_t>(20000, 'o'));
        } else if (spelled != exact) {
            // Renamed rather than copied, so that the directory holds one spelling and the program
            // cannot fall back on the exact name.
            std::filesystem::rename(dir / exact, dir / spelled);
        }
    }
}

// Renaming can break the order by name, hence the sort: PLAYER.QM stands before PORT.QM, but
// player.qm after it.
Snapshot respelled(Snapshot files, const Spellings& spellings) {
    for (auto& [name, bytes] : files) {
        if (const auto found = spellings.find(name); found != spellings.end()) {
            name = found->second;
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

Spellings allIn(std::string (*spell)(std::string)) {
    Spellings spellings;
    for (const char* name : AllNames) {
        spellings[name] = spell(name);
    }
    return spellings;
}

TEST(DosNames, EveryNameInAnyCaseGivesTheSameBytes) {
    const auto world = world::randomWorld(3);
    test::TempDir reference;
    world.writeTo(reference.path());
    const auto expectedRun = test::runQmrankIn(reference.path());
    ASSERT_EQ(expectedRun.status, 0);
    const auto expected = test::snapshot(reference.path());

    std::vector<std::pair<std::string, Spellings>> cases;
    for (const char* name : AllNames) {
        // Six names in three spellings give 18 cases, and the three below make 21. Some spellings
        // equal the exact name, which keeps the plain case among them.
        for (const auto spell : {upper, lower, mixed}) {
            const std::string spelled = spell(name);
            cases.push_back({name + std::string(" as ") + spelled, {{name, spelled}}});
        }
    }
    cases.push_back({"all in upper case", allIn(upper)});
    cases.push_back({"all in lower case", allIn(lower)});
    cases.push_back({"all in mixed case", allIn(mixed)});
    for (const auto& [what, spellings] : cases) {
        SCOPED_TRACE(what);
        test::TempDir dir;
        writeSpelled(world, dir.path(), spellings);
        const auto result = test::runQmrankIn(dir.path());
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, expectedRun.err);
        // A twin file would be an extra entry here, so equality also shows that none was made.
        EXPECT_EQ(test::snapshot(dir.path()), respelled(expected, spellings));
    }
}

TEST(DosNames, TheNameAsSpeltWinsOverOneInOtherCase) {
    const auto world = world::randomWorld(4);
    const auto other = world::randomWorld(5);
    auto expected = test::completeRun(world);

    test::TempDir dir;
    world.writeTo(dir.path());
    // The decoy comes from another world, so that a run reading the wrong file would give other
    // records and reports.
    const auto otherPlayers = other.files().at("PLAYER.QM");
    test::writeBytes(dir / "player.qm", otherPlayers);
    test::writeBytes(dir / "RANKINGS.TXT", {'o', 'l', 'd'});
    test::writeBytes(dir / "rankings.txt", {'o', 'l', 'd', '!'});
    ASSERT_EQ(test::runQmrankIn(dir.path()).status, 0);
    // Both decoys must come back byte for byte. They are appended to the expected files, so the
    // list is sorted again before the comparison.
    expected.emplace_back("RANKINGS.TXT", std::vector<std::uint8_t>{'o', 'l', 'd'});
    expected.emplace_back("player.qm", otherPlayers);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(test::snapshot(dir.path()), expected);
}

TEST(DosNames, SeveralNamesThatDifferOnlyInCaseAreNotGuessedBetween) {
    const struct {
        const char* name;
        const char* first;
        const char* second;
        const char* message;
    } cases[] = {
        {"PLAYER.QM", "Player.QM", "player.qm", "Runtime error 002 at 0001:0001.\r\n"},
        {"warcond.dat", "WARCOND.DAT", "Warcond.dat", "Runtime error 002 at 0003:0001.\r\n"},
        {"rankings.txt", "RANKINGS.TXT", "Rankings.txt", "Runtime error 002 at 0005:0002.\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        world::demoWorld().writeTo(dir.path());
        if (!isReport(c.name)) {
            // The rename comes first and the copy is taken from the new name, which leaves two
            // candidates and no exact name.
            std::filesystem::rename(dir / c.name, dir / c.first);
            std::filesystem::copy_file(dir / c.first, dir / c.second);
        } else {
            test::writeBytes(dir / c.first, {'1'});
            test::writeBytes(dir / c.second, {'2'});
        }
        const auto before = test::snapshot(dir.path());
        const auto result = test::runQmrankIn(dir.path());
        EXPECT_EQ(result.status, 2);
        EXPECT_EQ(result.out, c.message);
        // The message must list both candidates in the table's order, which is byte order: upper
        // case sorts before lower case.
        EXPECT_NE(result.err.find(std::string(c.first) + ", " + c.second), std::string::npos)
            << result.err;
        for (const auto& [name, bytes] : before) {
            // A run that stops at rankings.txt may already have written these two, so they are not
            // compared. The candidates themselves are, and neither may change.
            if (name != "PLAYER.QM" && name != "rankings.ans") {
                EXPECT_EQ(test::readFile(dir / name), bytes) << name;
            }
        }
        EXPECT_FALSE(std::filesystem::exists(dir / c.name)) << "a twin was made";
    }
}

// Several names that differ only in case, each one a different file: the
// run and the dry run name them and say to keep one, in the same words, and
// nothing else is said of them.
TEST(DosNames, SeveralNamesInOtherCasesAreNamedInTheWordsOfTheRunAndTheDryRun) {
    const struct {
        const char* name;
        const char* first;
        const char* second;
        std::string location, step, progress;
    } cases[] = {
        {"PLAYER.QM", "Player.qm", "player.qm", "0001:0001", "opening PLAYER.QM", ""},
        {"warcond.dat", "WARCOND.DAT", "Warcond.dat", "0003:0001", "opening warcond.dat", ""},
        {"rankings.txt", "RANKINGS.TXT", "Rankings.txt", "0005:0002", "creating rankings.txt",
         test::progressText()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir real, viewed;
        for (const auto* dir : {&real, &viewed}) {
            world::demoWorld().writeTo(dir->path());
            if (!isReport(c.name)) {
                std::filesystem::rename(dir->path() / c.name, dir->path() / c.first);
                std::filesystem::copy_file(dir->path() / c.first, dir->path() / c.second);
            }
            // Different files, so that neither could stand for the other.
            test::writeBytes(dir->path() / c.second, {'2'});
            if (isReport(c.name)) {
                test::writeBytes(dir->path() / c.first, {'1'});
            }
        }
        const std::string reason = std::string("no file is named ") + c.name +
                                   ", and several differ from it only in case: " + c.first + ", " +
                                   c.second;
        const std::string advice = "keep one of them and run again";
        const std::string message = "Runtime error 002 at " + c.location + ".";

        const auto run = test::runQmrankIn(real.path());
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, message + "\r\n");
        EXPECT_EQ(run.err, c.progress + "qmrank: stopped " + c.step + ": " + reason +
                               ".\nqmrank: " + advice + ".\n");

        const auto dry = test::runQmrankIn(viewed.path(), test::withArguments({"--dry-run"}));
        EXPECT_EQ(dry.status, 2);
        EXPECT_EQ(dry.out, message + "\r\n");
        EXPECT_EQ(dry.err, c.progress + "qmrank --dry-run: the run would stop " + c.step + ": " +
                               reason + ".\nqmrank --dry-run: " + advice + ".\n");

        const auto json =
            test::runQmrankIn(viewed.path(), test::withArguments({"--dry-run", "--json"}));
        EXPECT_EQ(json.status, 2);
        EXPECT_EQ(nlohmann::json::parse(json.out),
                  nlohmann::json({{"status", 2},
                                  {"location", c.location},
                                  {"message", message},
                                  {"words", "The run would stop " + c.step + ": " + reason +
                                                ". Keep one of them and run again."}}));
        EXPECT_EQ(json.err, c.progress + "qmrank --dry-run: the run would stop " + c.step + ": " +
                                reason + ".\nqmrank --dry-run: " + advice + ".\n");
    }
}

// A report in other case that the run cannot open is named as it is on the
// disk, by the dry run and its JSON as by the run. The dry runs are made in
// a process table of their own: another program on the machine waiting to
// open some FIFO would make the dry run say it cannot tell.
TEST(DosNames, AReportInOtherCaseThatStopsTheRunIsNamedAsOnTheDisk) {
    if (std::system("unshare --pid --fork --mount-proc true >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no process table of its own here (unshare --pid is not allowed)";
    }
    const auto alone = [](const std::filesystem::path& in, std::vector<std::string> arguments) {
        test::ProgramOptions options;
        options.arguments = {"--pid", "--fork", "--mount-proc", test::qmrankBinary().string()};
        options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
        return test::runProgram("unshare", in, options);
    };
    const std::string step = "creating RANKINGS.TXT: the drive is not ready (a FIFO with no "
                             "reader, or a socket, which no program opens as a file)";
    const std::string advice = "put a plain file in place of RANKINGS.TXT and run again";
    const std::string message = "Runtime error 152 at 0005:0002.";
    test::TempDir dir;
    world::demoWorld().writeTo(dir.path());
    ASSERT_EQ(::mkfifo((dir / "RANKINGS.TXT").c_str(), 0644), 0);
    const auto run = test::runQmrankIn(dir.path());
    EXPECT_EQ(run.status, 152);
    EXPECT_EQ(run.out, message + "\r\n");
    EXPECT_EQ(run.err,
              test::progressText() + "qmrank: stopped " + step + ".\nqmrank: " + advice + ".\n");
    const auto dry = alone(dir.path(), {"--dry-run"});
    EXPECT_EQ(dry.status, 152);
    EXPECT_EQ(dry.err, test::progressText() + "qmrank --dry-run: the run would stop " + step +
                           ".\nqmrank --dry-run: " + advice + ".\n");
    const auto json = alone(dir.path(), {"--dry-run", "--json"});
    EXPECT_EQ(json.status, 152);
    const auto said = nlohmann::json::parse(json.out);
    EXPECT_EQ(said.at("message"), message);
    EXPECT_TRUE(said.at("words").get<std::string>().starts_with("The run would stop " + step))
        << said;
}

// The entries of dir, a link as "name -> target", so that a dangling link
// is seen too.
std::vector<std::string> entriesOf(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        if (entry.is_symlink()) {
            name += " -> " + std::filesystem::read_symlink(entry.path()).string();
        }
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A report is made where its name leads, through a link found in any case,
// but never under a name a later run would take for one of the game's
// files (a data file's name in any case, a report's in another case), which
// would rank the wrong file ever after; and no twin of a link found in
// other case is made beside it. The dry run ends as the run does, and
// qmrank.exe under Wine as the Linux build.
TEST(DosNames, AReportLinkNeverMakesAGameFileNorATwin) {
    const struct {
        const char* what;
        std::function<void(const std::filesystem::path&)> prepare;
        int status;
        const char* message;
        std::vector<std::string> made; // the entries a real run adds to the directory
        // Tried with qmrank.exe too: Wine shows a Windows program no link
        // that leads to no file, so qmrank.exe there cannot tell where a
        // file made by its name would go.
        bool underWine = false;
    } cases[] = {
        {"a link to PLAYER.QM, the game's file in other case",
         [](const auto& dir) {
             std::filesystem::rename(dir / "PLAYER.QM", dir / "player.qm");
             std::filesystem::create_symlink("PLAYER.QM", dir / "rankings.ans");
         },
         5,
         "Runtime error 005 at 0005:0001.\r\n",
         {}},
        {"a link to a game file's name in other case, missing",
         [](const auto& dir) {
             std::filesystem::create_symlink("./Sector.qm", dir / "rankings.txt");
         },
         5,
         "Runtime error 005 at 0005:0002.\r\n",
         {"rankings.ans"}},
        {"a link to the weights in other case, through the game's directory",
         [](const auto& dir) {
             std::filesystem::create_symlink("../" + dir.filename().string() + "/WARCOND.DAT",
                                             dir / "rankings.ans");
         },
         5,
         "Runtime error 005 at 0005:0001.\r\n",
         {}},
        {"a link to the other report in other case, not made yet",
         [](const auto& dir) {
             std::filesystem::create_symlink("RANKINGS.TXT", dir / "rankings.ans");
         },
         5,
         "Runtime error 005 at 0005:0001.\r\n",
         {}},
        {"a dangling link in other case",
         [](const auto& dir) {
             std::filesystem::create_symlink("nowhere/x", dir / "RANKINGS.ANS");
         },
         2,
         "Runtime error 002 at 0005:0001.\r\n",
         {}},
        {"a link in other case to a new file elsewhere",
         [](const auto& dir) {
             std::filesystem::create_directory(dir / "web");
             std::filesystem::create_symlink("web/r.txt", dir / "RANKINGS.TXT");
         },
         0,
         "",
         {"rankings.ans"},
         true},
    };
    std::vector<std::pair<std::string, std::vector<std::string>>> builds = {{"Linux", {}}};
    if (const char* exe = std::getenv("QMRANK_WINDOWS_EXE"); exe != nullptr && *exe != '\0') {
        const auto prefix = std::filesystem::path(exe).parent_path().parent_path().parent_path();
        ::setenv("WINEPREFIX", (prefix / "wine-prefix").c_str(), 0);
        ::setenv("WINEDLLOVERRIDES", "winemenubuilder.exe=d", 1);
        builds.push_back({"Windows", {exe}});
    }
    for (const auto& [build, exe] : builds) {
        for (const auto& c : cases) {
            if (!exe.empty() && !c.underWine) {
                continue;
            }
            for (const bool dry : {false, true}) {
                SCOPED_TRACE(build + ", " + c.what + (dry ? ", dry run" : ", real run"));
                test::TempDir dir;
                world::demoWorld().writeTo(dir.path());
                c.prepare(dir.path());
                auto expected = entriesOf(dir.path());
                if (!dry) {
                    expected.insert(expected.end(), c.made.begin(), c.made.end());
                    std::sort(expected.begin(), expected.end());
                }
                std::vector<std::string> words = exe;
                if (dry) {
                    words.push_back("--dry-run");
                }
                const auto result = exe.empty()
                                        ? test::runQmrankIn(dir.path(), test::withArguments(words))
                                        : test::runUnderWine(dir.path(), words);
                EXPECT_EQ(result.status, c.status) << result.err;
                if (!dry || c.status != 0) {
                    EXPECT_EQ(result.out, c.message);
                }
                EXPECT_EQ(entriesOf(dir.path()), expected);
            }
        }
    }
    // The report made through the link in other case is the whole report.
    test::TempDir dir;
    world::demoWorld().writeTo(dir.path());
    cases[5].prepare(dir.path());
    ASSERT_EQ(test::runQmrankIn(dir.path()).status, 0);
    const auto complete = test::completeRun(world::demoWorld());
    const auto report = std::find_if(complete.begin(), complete.end(),
                                     [](const auto& file) { return file.first == "rankings.txt"; });
    ASSERT_NE(report, complete.end());
    EXPECT_EQ(test::readFile(dir / "web/r.txt"), report->second);
}

} // namespace
} // namespace qm
