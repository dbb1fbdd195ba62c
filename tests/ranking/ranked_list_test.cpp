// buildRankedList links the valued players into ranked order inside the
// player file, reading each entry from the file at every visit.
#include "expected_report.h"
#include "gamedata/records.h"
#include "operation_text.h"
#include "platform/recording_host.h"
#include "ranking/ranking.h"
#include "test_world.h"

#include <gtest/gtest.h>
#include <map>

namespace qm {
namespace {

struct ListCase {
    std::map<int, std::int32_t> values; // every other player has NoValue
    std::int32_t head;
    std::vector<int> order;
};

struct BuiltList {
    std::int32_t head = -99;
    platform::MemoryHost memory;
    platform::RecordingHost recorder{memory};
};

void build(BuiltList& built, const std::map<int, std::int32_t>& values) {
    test::TestWorld world;
    test::fillDistinct(world.players, 5);
    for (int p = 2; p <= 80; ++p) {
        const auto found = values.find(p);
        writeInt32(world.players[static_cast<std::size_t>(p)], field::rankValue,
                   found == values.end() ? NoValue : found->second);
    }
    world.install(built.memory);
    const test::OpenGame game(built.recorder);
    built.head = buildRankedList(game);
}

std::vector<int> walk(const platform::MemoryHost& memory, std::int32_t head) {
    std::vector<int> order;
    for (std::int32_t p = head; p != ListEnd && head != 0 && order.size() < 100;
         p = test::playerField(memory, p, field::nextRanked)) {
        order.push_back(p);
    }
    return order;
}

TEST(BuildRankedList, WorkedExamples) {
    const ListCase cases[] = {
        {{}, 0, {}},
        {{{2, 100}, {3, 300}, {4, 200}}, 3, {3, 4, 2}},
        {{{2, 50}, {3, 50}, {4, 70}}, 4, {4, 2, 3}},
        {{{2, 0}, {4, 0}}, 2, {2, 4}},
        {{{2, 100}, {3, OverflowValue}, {4, 50}, {5, 200}}, 5, {5, 4, 3, 2}},
        {{{2, 100}, {3, OverflowValue}, {4, 300}, {5, 200}, {6, 150}}, 4, {4, 5, 6, 3, 2}},
        {{{2, OverflowValue}, {3, OverflowValue}, {4, 10}}, 4, {4, 3, 2}},
        {{{2, 50}, {3, OverflowValue}, {4, 50}}, 4, {4, 3, 2}},
        {{{7, 1}}, 7, {7}},
        {{{2, 0}, {3, OverflowValue}, {80, 0}}, 80, {80, 3, 2}},
    };
    for (const auto& c : cases) {
        BuiltList built;
        build(built, c.values);
        EXPECT_EQ(built.head, c.head);
        EXPECT_EQ(walk(built.memory, built.head), c.order) << "head " << c.head;
        EXPECT_EQ(built.recorder.console, std::vector<std::string>{test::ProgressLines.back()});
    }
}

// An operation by the record it reads or writes: "read at 2".
std::string describe(const platform::LoggedOperation& op) {
    return std::string(platform::operationName(op.kind)) + " " +
           std::to_string(op.offset / static_cast<std::int64_t>(RecordSize));
}

TEST(BuildRankedList, RecordOperationsOfAnInsertionComeInTheirOrder) {
    BuiltList built;
    build(built, {{2, 100}, {3, 300}, {4, 200}});
    std::vector<std::string> ops;
    for (const auto& op : built.recorder.log) {
        ops.push_back(describe(op));
    }
    std::vector<std::string> expected{
        "read at 2",  "write at 2",                             // player 2: first
        "read at 3",  "read at 2",  "read at 3",  "write at 3", // player 3: at the head
        "read at 4",  "read at 3",  "read at 2",  "read at 3",
        "write at 3", "read at 4",  "write at 4", // player 4: between
    };
    for (int p = 5; p <= 80; ++p) {
        expected.push_back("read at " + std::to_string(p));
    }
    EXPECT_EQ(ops, expected);
    EXPECT_EQ(test::playerField(built.memory, 3, field::nextRanked), 4);
    EXPECT_EQ(test::playerField(built.memory, 4, field::nextRanked), 2);
    EXPECT_EQ(test::playerField(built.memory, 2, field::nextRanked), ListEnd);
}

TEST(BuildRankedList, AppendingWritesTheLastEntryBeforeTheNewOne) {
    BuiltList built;
    build(built, {{2, 9}, {3, 5}});
    std::vector<std::string> ops;
    for (const auto& op : built.recorder.log) {
        ops.push_back(describe(op));
    }
    ops.resize(8);
    EXPECT_EQ(ops,
              (std::vector<std::string>{"read at 2", "write at 2", "read at 3", "read at 2",
                                        "read at 2", "write at 2", "read at 3", "write at 3"}));
}

TEST(BuildRankedList, UnrankedRecordsAreNeitherLinkedNorWritten) {
    BuiltList built;
    test::TestWorld world;
    test::fillDistinct(world.players, 5);
    for (int p = 2; p <= 80; ++p) {
        writeInt32(world.players[static_cast<std::size_t>(p)], field::rankValue, NoValue);
    }
    writeInt32(world.players[5], field::rankValue, 10);
    writeInt32(world.players[6], field::nextRanked, 5); // an old link into the list
    world.install(built.memory);
    const auto before = built.memory.files["PLAYER.QM"];
    const test::OpenGame game(built.recorder);
    built.head = buildRankedList(game);
    EXPECT_EQ(built.head, 5);
    auto expected = before;
    GameRecord five;
    std::copy_n(before.begin() + 5 * 202, 202, five.bytes.begin());
    writeInt32(five, field::nextRanked, ListEnd);
    std::copy(five.bytes.begin(), five.bytes.end(), expected.begin() + 5 * 202);
    EXPECT_EQ(built.memory.files["PLAYER.QM"], expected);
}

} // namespace
} // namespace qm
