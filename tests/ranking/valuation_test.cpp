// valuePlayers gives each player its base value plus five per fighter posted
// in sectors, in 32-bit wrap-around arithmetic with only the sign tests.
#include "expected_report.h"
#include "gamedata/records.h"
#include "operation_text.h"
#include "platform/recording_host.h"
#include "ranking/ranking.h"
#include "test_world.h"
#include "weights/weights.h"

#include <functional>
#include <gtest/gtest.h>

namespace qm {
namespace {

void set(GameRecord& r, std::size_t offset, std::int32_t value) {
    writeInt32(r, offset, value);
}

struct ValueCase {
    const char* what;
    std::function<void(test::TestWorld&, GameRecord&)> setup; // the second is player 2
    std::int32_t expected;
};

std::int32_t valueOfPlayer2(const ValueCase& c, std::int16_t d = 0, std::int16_t e = 0,
                            std::int16_t f = 0) {
    test::TestWorld world;
    auto& player = world.rankedPlayer(2, 0);
    c.setup(world, player);
    platform::MemoryHost memory;
    world.install(memory);
    const test::OpenGame game(memory);
    valuePlayers(game, Weights{d, e, f});
    return test::playerField(memory, 2, field::rankValue);
}

TEST(ValuePlayers, ValuesOfOnePlayer) {
    const ValueCase cases[] = {
        {"asset A alone", [](auto&, auto& p) { set(p, field::assetA, 10); }, 40},
        {"fighters on board count once", [](auto&, auto& p) { set(p, field::fighters, 7); }, 7},
        {"negative asset B is unranked even when exempt",
         [](auto&, auto& p) {
             set(p, field::assetB, -1);
             set(p, field::exempt, 1);
         },
         NoValue},
        {"owner 0 is unranked", [](auto&, auto& p) { set(p, field::owner, 0); }, NoValue},
        {"owner 0 earns no bonus for fighters posted to it",
         [](auto& w, auto& p) {
             set(p, field::owner, 0);
             w.postFighters(10, 2, 50);
         },
         NoValue},
        {"exempt is 0 and gets no bonus",
         [](auto& w, auto& p) {
             set(p, field::exempt, 1);
             set(p, field::assetA, 100);
             w.postFighters(10, 2, 50);
         },
         0},
        {"a zero base value still earns the bonus",
         [](auto& w, auto&) { w.postFighters(10, 2, 10); }, 50},
        {"bonus adds up over sectors",
         [](auto& w, auto&) {
             w.postFighters(1, 2, 1);
             w.postFighters(1000, 2, 2);
         },
         15},
        {"inactive player gets no bonus",
         [](auto& w, auto& p) {
             p.bytes[field::active] = 0;
             set(p, field::assetA, 1);
             w.postFighters(10, 2, 10);
         },
         4},
        {"negative owner gets a base value but no bonus",
         [](auto& w, auto& p) {
             set(p, field::owner, -3);
             set(p, field::assetA, 1);
             w.postFighters(10, 2, 10);
         },
         4},
        {"sector owners 0, 1 and negative credit nobody",
         [](auto& w, auto&) {
             w.postFighters(1, 0, 10);
             w.postFighters(2, 1, 10);
             w.postFighters(3, -2, 10);
         },
         0},
        {"sector fighters 0 or negative credit nobody",
         [](auto& w, auto&) {
             w.postFighters(1, 2, 0);
             w.postFighters(2, 2, -10);
         },
         0},
        {"sector owner 258 credits player 2, 256 and 257 nobody",
         [](auto& w, auto&) {
             w.postFighters(1, 258, 1);
             w.postFighters(2, 256, 10);
             w.postFighters(3, 257, 10);
         },
         5},
        {"4 x 2^29 is 2^31, read as negative",
         [](auto&, auto& p) { set(p, field::assetA, 536870912); }, OverflowValue},
        {"4 x 2^30 wraps to 0", [](auto&, auto& p) { set(p, field::assetA, 1073741824); }, 0},
        {"a negative asset makes the value overflow",
         [](auto&, auto& p) { set(p, field::assetC, -1); }, OverflowValue},
        {"5 x 858993460 fighters adds 4", [](auto& w, auto&) { w.postFighters(7, 2, 858993460); },
         4},
        {"the bonus overflows and later sectors add nothing",
         [](auto& w, auto& p) {
             set(p, field::fighters, 2147483000);
             w.postFighters(3, 2, 200);
             w.postFighters(4, 2, -1); // not in the map
             w.postFighters(5, 2, 858993460);
         },
         OverflowValue},
        {"a base overflow keeps its sentinel through the bonus",
         [](auto& w, auto& p) {
             set(p, field::assetG, -100);
             w.postFighters(9, 2, 1);
         },
         OverflowValue},
        {"a sum that wraps past the sign can come back positive",
         [](auto&, auto& p) {
             set(p, field::assetA, 1073741824);
             set(p, field::assetB, 1073741825);
         },
         4},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(valueOfPlayer2(c), c.expected) << c.what;
    }
}

TEST(ValuePlayers, WeightsAreSignExtendedAndMultiplyTheirAssets) {
    const ValueCase allTerms{"every term",
                             [](auto&, auto& p) {
                                 set(p, field::assetA, 1);
                                 set(p, field::assetB, 2);
                                 set(p, field::assetC, 3);
                                 set(p, field::assetG, 4);
                                 set(p, field::assetD, 5);
                                 set(p, field::assetE, 6);
                                 set(p, field::assetF, 7);
                                 set(p, field::fighters, 8);
                             },
                             0};
    EXPECT_EQ(valueOfPlayer2(allTerms, 2, 3, -1), 4 * 3 + 50 * 7 + 2 * 5 + 3 * 6 - 7 + 8);
    EXPECT_EQ(valueOfPlayer2(allTerms, 0, 0, -100), OverflowValue);
}

TEST(ValuePlayers, RecordTrafficOfTheThreePasses) {
    test::TestWorld world;
    world.rankedPlayer(3, 1);
    world.rankedPlayer(4, 1);
    world.postFighters(5, 3, 10);
    // Player 3's too, but with no fighters in them: never read again.
    world.postFighters(7, 3, 0);
    world.postFighters(8, 3, -1);
    world.postFighters(9, 3, 20);
    platform::MemoryHost memory;
    world.install(memory);
    platform::RecordingHost recorder(memory);
    const test::OpenGame game(recorder);
    valuePlayers(game, Weights{});

    // The progress lines between the run's first and its sorting.
    ASSERT_EQ(recorder.console, std::vector<std::string>(test::ProgressLines.begin() + 1,
                                                         test::ProgressLines.end() - 1));
    // Pass 1: every sector read once, in order.
    for (std::size_t s = 1; s <= 1000; ++s) {
        const auto& op = recorder.log[s - 1];
        ASSERT_EQ(op.kind, platform::Operation::ReadAt);
        ASSERT_EQ(op.file, "SECTOR.QM");
        ASSERT_EQ(op.offset, static_cast<std::int64_t>(s * RecordSize));
        ASSERT_EQ(op.consoleLinesBefore, 1u);
    }
    // Pass 2: each player read and written once.
    for (std::size_t i = 0; i < 79; ++i) {
        const auto& read = recorder.log[1000 + 2 * i];
        const auto& write = recorder.log[1001 + 2 * i];
        const auto at = static_cast<std::int64_t>((i + 2) * RecordSize);
        ASSERT_EQ(read.kind, platform::Operation::ReadAt);
        ASSERT_EQ(write.kind, platform::Operation::WriteAt);
        ASSERT_EQ(read.offset, at);
        ASSERT_EQ(write.offset, at);
        ASSERT_EQ(write.consoleLinesBefore, 2u);
    }
    // Pass 3: player 3's two sectors with fighters, with the running total
    // written each time.
    constexpr std::size_t Pass3 = 1000 + 2 * 79;
    std::vector<std::string> pass3;
    for (std::size_t i = Pass3; i < recorder.log.size(); ++i) {
        const auto& op = recorder.log[i];
        pass3.push_back((op.kind == platform::Operation::ReadAt ? "r " : "w ") + op.file + " " +
                        std::to_string(op.offset / static_cast<std::int64_t>(RecordSize)));
    }
    std::vector<std::string> expected{"r PLAYER.QM 2", "r PLAYER.QM 3", "r SECTOR.QM 5",
                                      "r PLAYER.QM 3", "w PLAYER.QM 3", "r SECTOR.QM 9",
                                      "r PLAYER.QM 3", "w PLAYER.QM 3"};
    for (int p = 4; p <= 80; ++p) {
        expected.push_back("r PLAYER.QM " + std::to_string(p));
    }
    EXPECT_EQ(pass3, expected);
    GameRecord firstWrite;
    std::copy_n(recorder.log[Pass3 + 4].data.begin(), RecordSize, firstWrite.bytes.begin());
    EXPECT_EQ(readInt32(firstWrite, field::rankValue), 4 + 50);
    EXPECT_EQ(test::playerField(memory, 3, field::rankValue), 4 + 50 + 100);
    EXPECT_EQ(test::playerField(memory, 4, field::rankValue), 4);
}

TEST(ValuePlayers, OnlyRankValueOfPlayers2To80Changes) {
    test::TestWorld world;
    test::fillDistinct(world.players, 3);
    test::fillDistinct(world.sectors, 4);
    platform::MemoryHost memory;
    world.install(memory);
    const auto before = memory.files;
    const test::OpenGame game(memory);
    valuePlayers(game, Weights{});
    EXPECT_EQ(memory.files["SECTOR.QM"], before.at("SECTOR.QM"));
    auto players = memory.files["PLAYER.QM"];
    for (std::size_t p = 2; p <= 80; ++p) {
        const auto at = static_cast<std::ptrdiff_t>(p * RecordSize + field::rankValue);
        std::copy_n(before.at("PLAYER.QM").begin() + at, 4, players.begin() + at);
    }
    EXPECT_EQ(players, before.at("PLAYER.QM"));
}

} // namespace
} // namespace qm
