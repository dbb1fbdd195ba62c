// writeRankings writes the heading and one row per ranked, non-exempt entry,
// byte for byte the same in both files apart from the heading's colours.
#include "expected_report.h"
#include "gamedata/records.h"
#include "operation_text.h"
#include "platform/recording_host.h"
#include "ranking/ranking.h"
#include "report/rankings.h"
#include "test_world.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

struct Entry {
    int player;
    std::int32_t value;
    std::string name;
    std::int32_t team = 0;
    bool fed = false;
    bool klng = false;
    bool exempt = false;
};

class Rankings : public ::testing::Test {
  protected:
    test::TestWorld world;
    platform::MemoryHost memory;

    // Links the entries in the given order and writes the reports.
    void writeFor(const std::vector<Entry>& entries) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const Entry& e = entries[i];
            auto& r = world.players.at(static_cast<std::size_t>(e.player));
            writeInt32(r, field::rankValue, e.value);
            writeInt32(r, field::nextRanked,
                       i + 1 < entries.size() ? entries[i + 1].player : ListEnd);
            setShipName(r, e.name);
            writeInt32(r, field::team, e.team);
            writeInt32(r, field::exempt, e.exempt ? 1 : 0);
            r.bytes[field::isFed] = e.fed ? 0x80 : 0;
            r.bytes[field::isKlng] = e.klng ? 1 : 0;
        }
        world.install(memory);
        const test::OpenGame game(memory);
        writeRankings(game, entries.empty() ? 0 : entries.front().player);
    }

    void expectRows(const std::string& rows) {
        EXPECT_EQ(file("rankings.ans"), test::AnsiHeading + rows);
        EXPECT_EQ(file("rankings.txt"), test::TextHeading + rows);
    }

    std::string file(const char* name) {
        const auto& bytes = memory.files.at(name);
        return {bytes.begin(), bytes.end()};
    }
};

TEST_F(Rankings, NoRankedPlayerGivesTheHeadingAlone) {
    platform::RecordingHost recorder(memory);
    world.install(memory);
    const test::OpenGame game(recorder);
    writeRankings(game, 0);
    expectRows("");
    for (const auto& op : recorder.log) {
        EXPECT_NE(op.kind, platform::Operation::ReadAt) << "a record was read";
    }
    EXPECT_EQ(memory.openCount(), 3u) << "a report file was left open";
}

TEST_F(Rankings, TheWorkedRow) {
    writeFor({{5, 750, "Bob", 3, true}});
    expectRows("   1           750                     Bob #5     3  FED\r\n");
}

TEST_F(Rankings, RowsOfEveryKind) {
    writeFor({
        {9, 2000, "Alpha", -1, false, false},
        {4, 1500, "Beta", 0, false, true},
        {6, 1000, "Hidden", 2, true, false, true},
        {2, OverflowValue, "Gamma", -7, true, true},
        {3, 0, std::string(30, 'L'), 12345678, false, false},
    });
    const std::string s19(19, ' ');
    expectRows("   1          2000" + s19 +
               "Alpha #9  NONE  ROM\r\n"
               "   2          1500 " +
               s19 +
               "Beta #4     0  KLNG\r\n"
               "   4            -5" +
               s19 +
               "Gamma #2  NONE  FED\r\n"
               "  KLNG\r\n"
               "   5             0" +
               std::string(30, 'L') + " #312345678  ROM\r\n");
}

TEST_F(Rankings, AnOverlongStoredNameIsCutAtItsField) {
    auto& r = world.players[7];
    r.bytes.fill('N');
    writeFor({{7, 1, ""}});
    world.players[7].bytes[field::shipName] = 200;
    memory.files.clear();
    world.install(memory);
    const test::OpenGame game(memory);
    writeRankings(game, 7);
    EXPECT_EQ(file("rankings.txt"), test::TextHeading + "   1             1" +
                                        std::string(45, 'N') + " #7     0  ROM\r\n");
}

TEST_F(Rankings, ExistingReportsAreEmptiedFirst) {
    memory.files["rankings.ans"] = std::vector<std::uint8_t>(100000, 'z');
    memory.files["rankings.txt"] = std::vector<std::uint8_t>(5, 'z');
    world.install(memory);
    const test::OpenGame game(memory);
    writeRankings(game, 0);
    expectRows("");
}

TEST_F(Rankings, WhenTheTextFileCannotBeCreatedTheAnsiFileStaysEmpty) {
    memory.readOnlyFiles.insert("rankings.txt");
    memory.files["rankings.ans"] = {'o', 'l', 'd'};
    world.install(memory);
    const test::OpenGame game(memory);
    test::expectRunFailure([&] { writeRankings(game, 0); }, 5, reportSite::createText);
    EXPECT_TRUE(memory.files["rankings.ans"].empty());
    EXPECT_EQ(memory.files.count("rankings.txt"), 0u);
}

TEST_F(Rankings, AListThatNeverEndsStopsAfterTheMostEntriesARunLinks) {
    // Players 2 and 3 point at each other, as a file changed under the run
    // could leave them.
    for (const auto& [p, next] : {std::pair{2, 3}, {3, 2}}) {
        writeInt32(world.players[static_cast<std::size_t>(p)], field::nextRanked, next);
        writeInt32(world.players[static_cast<std::size_t>(p)], field::exempt, 1);
    }
    world.install(memory);
    platform::RecordingHost recorder(memory);
    const test::OpenGame game(recorder);
    test::expectRunFailure([&] { writeRankings(game, 2); }, 162, reportSite::walkRead);
    const auto reads = std::count_if(recorder.log.begin(), recorder.log.end(), [](const auto& op) {
        return op.kind == platform::Operation::ReadAt;
    });
    EXPECT_EQ(reads, 79);
}

TEST_F(Rankings, EachFileGoesOutInOneWriteAndTheAnsiFileClosesFirst) {
    world.install(memory);
    platform::RecordingHost recorder(memory);
    const test::OpenGame game(recorder);
    writeRankings(game, 0);
    std::vector<std::string> ops;
    for (const auto& op : recorder.log) {
        ops.push_back(platform::operationText(op));
    }
    EXPECT_EQ(ops, (std::vector<std::string>{"create rankings.ans", "create rankings.txt",
                                             "write rankings.ans", "close rankings.ans",
                                             "write rankings.txt", "close rankings.txt"}));
}

} // namespace
} // namespace qm
