// qmrank-world writes complete game directories, the same for the same
// seed, and never over an existing game unless told to.
#include "platform/recording_host.h"
#include "program.h"
#include "run/run_sequence.h"
#include "test_world.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

// Runs the built qmrank-world program as a user would and checks its exit status, its messages and
// what it leaves on the disk. Two later tests call the world functions directly instead, to
// compare seeds and to count the record operations of a run. Status 64 stands for bad arguments
// and 73 for a directory that cannot take the game. Each test that touches the disk works in a
// temporary directory of its own.
std::filesystem::path worldBinary() {
    return QMRANK_WORLD_BINARY;
}

TEST(WorldBuilder, WritesCompleteGamesAndRefusesToOverwrite) {
    test::TempDir dir;
    const auto game = dir / "game";
    for (const auto& args : {std::vector<std::string>{"demo", game.string()},
                             {"random", "--seed", "7", game.string()},
                             {"heaviest", game.string()}}) {
        // Without this the second world would be refused with 73, because the game of the first is
        // still there. On the first pass there is nothing to remove, which is no error.
        std::filesystem::remove_all(game);
        EXPECT_EQ(test::runProgram(worldBinary(), dir.path(), test::withArguments(args)).status, 0)
            << args[0];
        // Records are 202 bytes and numbered from 0, so players up to 80 need 81 records and
        // sectors up to 1000 need 1001.
        EXPECT_GE(std::filesystem::file_size(game / "PLAYER.QM"), 81u * 202u);
        EXPECT_GE(std::filesystem::file_size(game / "SECTOR.QM"), 1001u * 202u);
        EXPECT_TRUE(std::filesystem::exists(game / "PORT.QM"));
        EXPECT_TRUE(std::filesystem::exists(game / "warcond.dat"));
        EXPECT_EQ(test::runQmrankIn(game).status, 0) << args[0];
    }
    // Taken after the loop, since the qmrank run above writes to the game. What must survive the
    // refusal is the heaviest world, the last one written.
    const auto before = test::snapshot(game);
    const auto refused =
        test::runProgram(worldBinary(), dir.path(), test::withArguments({"demo", game.string()}));
    EXPECT_EQ(refused.status, 73);
    EXPECT_NE(refused.err.find("refusing"), std::string::npos);
    EXPECT_EQ(test::snapshot(game), before);
    EXPECT_EQ(test::runProgram(worldBinary(), dir.path(),
                               test::withArguments({"demo", "--overwrite", game.string()}))
                  .status,
              0);
    // Each refusal names its fault in its first line, then gives the usage.
    const std::pair<std::vector<std::string>, std::string> refusals[] = {
        {{}, "no world named (demo, random or heaviest)"},
        {{"random", game.string()}, "the random world needs --seed N"},
        {{"demo", "--seed", "1", game.string()}, "--seed goes with the random world only"},
        {{"moon", game.string()}, "unknown world 'moon' (demo, random or heaviest)"},
        {{"random", "--seed", "x", game.string()},
         "--seed needs a whole number from 0 up, not 'x'"},
        {{"random", "--seed"}, "--seed needs a number"},
        {{"demo"}, "no DIR given: name the directory to write the game into"},
        {{"demo", game.string(), "again"}, "unexpected argument 'again'"},
    };
    // Several of these name a directory that already holds a game, yet the status is 64 and not
    // 73: the words are checked before the disk is looked at.
    for (const auto& [bad, fault] : refusals) {
        SCOPED_TRACE(fault);
        const auto result = test::runProgram(worldBinary(), dir.path(), test::withArguments(bad));
        EXPECT_EQ(result.status, 64);
        EXPECT_TRUE(result.err.starts_with("qmrank-world: " + fault +
                                           "\nusage: qmrank-world demo [--overwrite] DIR\n"))
            << result.err;
    }
}

TEST(WorldBuilder, HelpAndBadPaths) {
    test::TempDir dir;
    const auto help = test::runProgram(worldBinary(), dir.path(), test::withArguments({"--help"}));
    EXPECT_EQ(help.status, 0);
    for (const char* mode : {"demo", "random", "heaviest", "--overwrite", "--version"}) {
        EXPECT_NE(help.out.find(mode), std::string::npos) << mode;
    }
    const auto version =
        test::runProgram(worldBinary(), dir.path(), test::withArguments({"--version"}));
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.starts_with("qmrank-world 1.")) << version.out;
    // The copyright file under the install prefix (the installed-licence test
    // checks that the install puts it there).
    EXPECT_NE(version.out.find("\nThe licence is in /"), std::string::npos) << version.out;
    EXPECT_TRUE(version.out.ends_with("/share/doc/qmrank/copyright.\n")) << version.out;

    test::writeBytes(dir / "afile", {'x'});
    std::filesystem::create_directory(dir / "real");
    // The lower-case name stands for a game copied from a system that ignores case; it must be
    // refused just as PLAYER.QM is, and named in the message as the disk spells it.
    test::writeBytes(dir / "real" / "player.qm", {'x'});
    const struct {
        std::string path;
        const char* why;
    } bad[] = {{(dir / "afile").string(), "not a directory"},
               {(dir / "missing" / "a" / "b").string(), "No such file"},
               {(dir / "real").string(), "already holds player.qm"}};
    for (const auto& b : bad) {
        SCOPED_TRACE(b.path);
        const auto before = test::snapshot(dir / "real");
        const auto result =
            test::runProgram(worldBinary(), dir.path(), test::withArguments({"demo", b.path}));
        EXPECT_EQ(result.status, 73);
        EXPECT_NE(result.err.find(b.why), std::string::npos) << result.err;
        // One line end means the reason stands alone: unlike bad arguments, a bad path does not
        // bring up the usage.
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        // Only the last directory of a path may be made, so the missing parent must still be
        // missing.
        EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
        EXPECT_EQ(test::snapshot(dir / "real"), before);
    }
}

TEST(WorldBuilder, ASeedGivesOneWorldAndOtherSeedsOthers) {
    EXPECT_EQ(world::randomWorld(42).files(), world::randomWorld(42).files());
    EXPECT_NE(world::randomWorld(42).files(), world::randomWorld(43).files());
}

TEST(WorldBuilder, TheHeaviestWorldCostsTheMostRecordOperations) {
    test::TestWorld heaviest;
    // Assigns only the World part of the TestWorld, which keeps the test's own install at hand.
    static_cast<world::World&>(heaviest) = world::heaviestWorld();
    platform::MemoryHost memory;
    heaviest.install(memory);
    platform::RecordingHost recorder(memory);
    ASSERT_EQ(runQmrank(recorder).status, 0);
    std::size_t recordOperations = 0;
    for (const auto& op : recorder.log) {
        // Each comparison counts as 1 or 0, so opens, closes and text writes add nothing to the
        // sum.
        recordOperations +=
            op.kind == platform::Operation::ReadAt || op.kind == platform::Operation::WriteAt;
    }
    // 1000 sector reads; 158 for the base values; 79 + 3 x 1000 for the
    // bonus; 79 + 1 + (1 + ... + 78) + 4 x 78 for the list; 79 for the report.
    EXPECT_EQ(recordOperations, 1000u + 158u + 3079u + 80u + 3081u + 312u + 79u);
    const auto& report = memory.files["rankings.txt"];
    // Seven heading lines and one row for each of the 79 players. A player who is both FED and
    // KLNG would take a second row, but the heaviest world sets the two flags for different
    // remainders of p by 3, so there are none.
    EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 7 + 79 + 0);
}

} // namespace
} // namespace qm
