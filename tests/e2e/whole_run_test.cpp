// The built qmrank, run in a game directory, leaves exactly the expected
// bytes in all five files it touches, and the same again on a second run.
#include "expected_report.h"
#include "program.h"
#include "test_world.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

// Filler in the stretches the program does not interpret, and an old value
// in the written fields, so that every changed byte shows.
void markUninterpreted(GameRecord& r, std::uint8_t salt) {
    // Each pair is half open: {1, 42} fills bytes 1 to 41. The sum wraps at 256, so byte 199 with
    // salt 80 holds 279 - 256 = 23. The salt makes the filler differ between neighbouring records,
    // so bytes copied from the wrong player show.
    for (const auto& [from, to] :
         {std::pair{1, 42}, {92, 96}, {100, 104}, {128, 132}, {140, 148}, {160, 200}}) {
        for (int i = from; i < to; ++i) {
            r.bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i + salt);
        }
    }
    writeInt32(r, field::nextRanked, 0x66666666);
    writeInt32(r, field::rankValue, 0x77777777);
}

// The two flags are independent. The expected report gives ROM for a ship with neither and both
// words for Wrapper, which has both; team -1 comes out as NONE.
struct Ship {
    int player;
    const char* name;
    std::int32_t team;
    bool fed, klng;
};

test::TestWorld handMadeWorld() {
    test::TestWorld world;
    for (std::size_t p = 0; p < world.players.size(); ++p) {
        markUninterpreted(world.players[p], static_cast<std::uint8_t>(p));
    }
    // The first line is a heading, then come the weights of assets D, E and F: 10, -2 and $3,
    // which counts as 3 in Ace's 3 x 100. The line after them must have no effect.
    world.weights = "War conditions\r\n10\r\n-2\r\n$3\r\nignored\r\n";
    const Ship ships[] = {{2, "Bob", 3, true, false},         {3, "Klaxon", -1, false, true},
                          {4, "Exempt One", 1, false, false}, {5, "Rover", 0, false, false},
                          {6, "Wrapper", 2, true, true},      {7, "Unranked", 9, true, false},
                          {8, "Zero", 4, true, false},        {9, "Ace", 1, false, false}};
    for (const auto& ship : ships) {
        auto& r = world.rankedPlayer(ship.player, 0);
        setShipName(r, ship.name);
        writeInt32(r, field::team, ship.team);
        r.bytes[field::isFed] = ship.fed;
        r.bytes[field::isKlng] = ship.klng;
    }
    auto& p = world.players;
    writeInt32(p[2], field::assetA, 100); // 400
    writeInt32(p[2], field::assetD, 5);   // + 10 x 5
    writeInt32(p[3], field::assetC, 10);  // 500
    writeInt32(p[3], field::assetE, 10);  // + -2 x 10
    writeInt32(p[4], field::exempt, 1);   // exempt: 0, no bonus
    writeInt32(p[4], field::assetA, 1000);
    p[5].bytes[field::active] = 0; // inactive: no bonus
    writeInt32(p[5], field::fighters, 480);
    writeInt32(p[6], field::assetA, 536870912); // 2^31: overflow
    writeInt32(p[7], field::assetB, -3);        // unranked
    writeInt32(p[9], field::assetF, 100);       // 3 x 100
    writeInt32(p[9], field::assetG, 2);         // + 50 x 2
    // Sector bytes other than owner and fighters are filler the run must ignore.
    test::fillDistinct(world.sectors, 9);
    // The filler has put arbitrary values in these two fields as well. They are cleared before any
    // fighters are posted, so that the sectors below are the only ones that can give a bonus.
    for (auto& sector : world.sectors) {
        writeInt32(sector, field::owner, 0);
        writeInt32(sector, field::fighters, 0);
    }
    // A posted fighter is worth 5: Bob's 20 add 100 to his 450 and make 550. Ace has 400 and gets
    // 500 + 5, making 905. Owner 264 counts as 264 - 256 = 8. Wrapper's overflow is recorded as
    // -5, and its one fighter would turn that into 0 if the bonus were added.
    world.postFighters(10, 2, 20);   // Bob +100
    world.postFighters(11, 4, 50);   // exempt: nothing
    world.postFighters(12, 5, 10);   // inactive: nothing
    world.postFighters(13, 6, 1);    // overflow stays
    world.postFighters(14, 264, 2);  // low 8 bits: Zero +10
    world.postFighters(15, 9, 100);  // Ace +500
    world.postFighters(999, 9, 1);   // Ace +5
    world.postFighters(16, 1, 100);  // owner 1: nobody
    world.postFighters(17, 7, 100);  // unranked: nothing
    world.postFighters(18, 81, 100); // no such ranked player
    return world;
}

// Starts from the records as they were before the run, so whatever is not set here is expected to
// be unchanged. Players 0 and 1 keep both old markers, and a player outside the chain keeps the
// old nextRanked while its rankValue becomes -1.
std::vector<std::uint8_t> expectedPlayerFile(const test::TestWorld& world) {
    auto players = world.players;
    for (std::size_t p = 2; p <= 80; ++p) {
        writeInt32(players[p], field::rankValue, -1); // every unvalued player
    }
    // Player 7 is left out on purpose: it stays at -1 in spite of the 100 fighters in its sector.
    const std::pair<int, std::int32_t> values[] = {{2, 550}, {3, 480}, {4, 0},  {5, 480},
                                                   {6, -5},  {8, 10},  {9, 905}};
    for (const auto& [p, v] : values) {
        writeInt32(players[static_cast<std::size_t>(p)], field::rankValue, v);
    }
    // The chain does not fall by value from end to end: it runs 905, 10, -5 and then 550, 480,
    // 480, 0. Players 3 and 5 are equal and stand in order of number. Player 4 closes the chain
    // with -1.
    const std::pair<int, std::int32_t> links[] = {{9, 8}, {8, 6}, {6, 2}, {2, 3},
                                                  {3, 5}, {5, 4}, {4, -1}};
    for (const auto& [p, next] : links) {
        writeInt32(players[static_cast<std::size_t>(p)], field::nextRanked, next);
    }
    return test::recordBytes(players);
}

// The rows follow the chain, but Exempt One, linked last with value 0, gets none, so seven links
// give six rows. Wrapper's second word goes on a line of its own.
const std::string ExpectedRows = "   1           905                     Ace #9     1  ROM\r\n"
                                 "   2            10                    Zero #8     4  FED\r\n"
                                 "   3            -5                 Wrapper #6     2  FED\r\n"
                                 "  KLNG\r\n"
                                 "   4           550                     Bob #2     3  FED\r\n"
                                 "   5           480                  Klaxon #3  NONE  KLNG\r\n"
                                 "   6           480                   Rover #5     0  ROM\r\n";

TEST(WholeRun, EveryFileHoldsExactlyTheExpectedBytes) {
    test::TempDir dir;
    const auto world = handMadeWorld();
    world.writeTo(dir.path());
    const auto result = test::runQmrankIn(dir.path());
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, test::progressText());
    EXPECT_EQ(test::readFile(dir / "PLAYER.QM"), expectedPlayerFile(world));
    EXPECT_EQ(test::readFile(dir / "SECTOR.QM"), test::recordBytes(world.sectors));
    EXPECT_EQ(test::readFile(dir / "PORT.QM"), world.port);
    EXPECT_EQ(test::readFile(dir / "warcond.dat"), test::bytesOf(world.weights));
    EXPECT_EQ(test::readFile(dir / "rankings.ans"),
              test::bytesOf(test::AnsiHeading + ExpectedRows));
    EXPECT_EQ(test::readFile(dir / "rankings.txt"),
              test::bytesOf(test::TextHeading + ExpectedRows));

    const auto first = test::snapshot(dir.path());
    const auto again = test::runQmrankIn(dir.path());
    EXPECT_EQ(again.status, 0);
    // The second run starts from the first one's values and links instead of the markers. Equal
    // files show that these are worked out afresh: a bonus added to the stored value would take
    // Bob from 550 to 650.
    EXPECT_EQ(test::snapshot(dir.path()), first) << "a second run changed a file";
}

TEST(WholeRun, OnlyTheFailureMessageGoesToStandardOutput) {
    test::TempDir dir;
    handMadeWorld().writeTo(dir.path());
    std::filesystem::remove(dir / "PORT.QM");
    // Taken after PORT.QM is removed, so equality at the end means that the failed run neither
    // made the file again nor touched the others, and left no report.
    const auto before = test::snapshot(dir.path());
    const auto result = test::runQmrankIn(dir.path());
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "Runtime error 002 at 0001:0003.\r\n");
    // The words go to standard error, after the progress lines would.
    EXPECT_EQ(result.err, "qmrank: stopped opening PORT.QM: PORT.QM is missing.\n"
                          "qmrank: run qmrank in the game's directory, the one that holds "
                          "PLAYER.QM, SECTOR.QM and PORT.QM.\n");
    EXPECT_EQ(test::snapshot(dir.path()), before);
}

TEST(WholeRun, AnEmptyGameGivesTheHeadingAlone) {
    test::TempDir dir;
    test::TestWorld world; // no player has an owner: nobody is ranked
    world.writeTo(dir.path());
    // A game without ranked players is no failure: the run ends with 0 and still writes both
    // reports.
    ASSERT_EQ(test::runQmrankIn(dir.path()).status, 0);
    EXPECT_EQ(test::readFile(dir / "rankings.ans"), test::bytesOf(test::AnsiHeading));
    EXPECT_EQ(test::readFile(dir / "rankings.txt"), test::bytesOf(test::TextHeading));
}

} // namespace
} // namespace qm
