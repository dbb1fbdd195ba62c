// Record numbers map onto the right bytes of the right file, and a record
// travels through the buffer with every byte intact.
#include "gamedata/records.h"
#include "operation_text.h"
#include "platform/memory_host.h"
#include "platform/recording_host.h"
#include "test_world.h"

#include <gtest/gtest.h>
#include <optional>

namespace qm {
namespace {

constexpr Site testSite{9, 1};

class RecordAccess : public ::testing::Test {
  protected:
    platform::MemoryHost memory;
    platform::RecordingHost recorder{memory};
    std::optional<test::OpenGame> game;
    GameRecord record;

    void SetUp() override {
        test::TestWorld world;
        test::fillDistinct(world.players, 1);
        test::fillDistinct(world.sectors, 2);
        world.port.assign(701 * RecordSize, 0);
        world.install(memory);
        game.emplace(recorder);
    }
};

struct Mapping {
    RecordNumber number;
    const char* file;
    std::int64_t firstByte;
};

TEST_F(RecordAccess, EachNumberReadsItsRecordsBytes) {
    const Mapping cases[] = {
        {0, "PLAYER.QM", 0},         {1, "PLAYER.QM", 202},     {80, "PLAYER.QM", 16160},
        {200, "PLAYER.QM", 40400},   {1000, "SECTOR.QM", 0},    {1001, "SECTOR.QM", 202},
        {2000, "SECTOR.QM", 202000}, {2001, "PORT.QM", 202},    {2400, "PORT.QM", 80800},
        {2401, "PORT.QM", 81002},    {2700, "PORT.QM", 141400},
    };
    for (const auto& c : cases) {
        recorder.log.clear();
        try {
            readRecord(*game, c.number, record, testSite);
        } catch (const RunFailure&) {
            // Records past the end of the small fixture files fail; the
            // position asked for is what this test checks.
        }
        ASSERT_EQ(recorder.log.size(), 1u) << c.number;
        EXPECT_EQ(recorder.log[0].kind, platform::Operation::ReadAt);
        EXPECT_EQ(recorder.log[0].file, c.file) << c.number;
        EXPECT_EQ(recorder.log[0].offset, c.firstByte) << c.number;
        EXPECT_EQ(recorder.log[0].size, RecordSize);
    }
}

TEST_F(RecordAccess, ReadFillsTheBufferWithTheWholeRecord) {
    readRecord(*game, 1001, record, testSite);
    const auto& sector = memory.files["SECTOR.QM"];
    EXPECT_TRUE(std::equal(record.bytes.begin(), record.bytes.end(), sector.begin() + 202));
}

TEST_F(RecordAccess, NumbersThatNameNoRecordTouchNoFileAndDoNotFail) {
    for (const RecordNumber n : {RecordNumber{2701}, RecordNumber{32767}, RecordNumber{-1},
                                 RecordNumber{-32768}, RecordNumber{201}, RecordNumber{999}}) {
        record.bytes.fill(0xAB);
        readRecord(*game, n, record, testSite);
        writeRecord(*game, n, record, testSite);
        EXPECT_TRUE(recorder.log.empty()) << n;
        EXPECT_EQ(record.bytes[17], 0xAB) << n;
    }
}

TEST_F(RecordAccess, ReadThenWriteLeavesTheFileAsItWas) {
    const auto before = memory.files["PLAYER.QM"];
    readRecord(*game, 5, record, testSite);
    writeRecord(*game, 5, record, testSite);
    EXPECT_EQ(memory.files["PLAYER.QM"], before);
}

TEST_F(RecordAccess, AChangedRankValueChangesOnlyItsFourBytes) {
    auto expected = memory.files["PLAYER.QM"];
    readRecord(*game, 5, record, testSite);
    writeInt32(record, field::rankValue, 0x11223344);
    writeRecord(*game, 5, record, testSite);
    const std::size_t at = 5 * RecordSize + field::rankValue;
    expected[at] = 0x44;
    expected[at + 1] = 0x33;
    expected[at + 2] = 0x22;
    expected[at + 3] = 0x11;
    EXPECT_EQ(memory.files["PLAYER.QM"], expected);
}

TEST_F(RecordAccess, ARecordPastTheEndFailsWithCode100BeforeTheCallerSeesIt) {
    memory.files["PLAYER.QM"].resize(80 * RecordSize + 201);
    record.bytes.fill(0xCD);
    test::expectRunFailure([&] { readRecord(*game, 80, record, testSite); }, 100, testSite);
    EXPECT_EQ(record.bytes[0], 0xCD);
}

TEST_F(RecordAccess, AShortWriteFailsWithCode101AtTheCallersSite) {
    recorder.fault = platform::Fault{1, 0, 100};
    test::expectRunFailure([&] { writeRecord(*game, 3, record, testSite); }, 101, testSite);
}

TEST(GameRecordFields, IntegersAreLittleEndianAndSigned) {
    GameRecord record;
    writeInt32(record, field::team, -2);
    EXPECT_EQ(record.bytes[132], 0xFE);
    EXPECT_EQ(record.bytes[135], 0xFF);
    EXPECT_EQ(readInt32(record, field::team), -2);
    record.bytes[148] = 0x01;
    record.bytes[149] = 0x02;
    EXPECT_EQ(readInt32(record, field::nextRanked), 0x0201);
}

TEST(GameRecordFields, ANameLongerThanItsFieldIsCutAtTheField) {
    GameRecord record;
    record.bytes.fill('x');
    record.bytes[field::shipName] = 255;
    EXPECT_EQ(shipName(record).size(), 45u);
    record.bytes[field::shipName] = 3;
    EXPECT_EQ(shipName(record), "xxx");
}

TEST(RecordNumbers, WideNumbersPassTheirLow16Bits) {
    EXPECT_EQ(recordNumberOf(0x00010005), 5);
    EXPECT_EQ(recordNumberOf(-1), -1);
    EXPECT_EQ(recordNumberOf(40000), -25536);
}

} // namespace
} // namespace qm
