// A game directory copied from DOS works as it is: each of the six file
// names is found in any case, an old report in other case is emptied and
// rewritten with no twin beside it, the name as spelt wins when both are
// there, and several names that differ only in case are never guessed
// between.
#include "program.h"
#include "test_world.h"

#include <gtest/gtest.h>
#include <map>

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

} // namespace
} // namespace qm
