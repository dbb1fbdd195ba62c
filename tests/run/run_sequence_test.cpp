// A whole run in one process: the order of its stages, and where each kind
// of bad game directory stops it.
#include "expected_report.h"
#include "gamedata/records.h"
#include "platform/recording_host.h"
#include "ranking/ranking.h"
#include "report/rankings.h"
#include "run/run_sequence.h"
#include "test_world.h"
#include "weights/weights.h"

#include <functional>
#include <gtest/gtest.h>

namespace qm {
namespace {

// n may be at most the number of progress lines, five, or the end iterator would pass the end of
// the list; 0 gives an empty list.
std::vector<std::string> firstLines(std::size_t n) {
    return {test::ProgressLines.begin(),
            test::ProgressLines.begin() + static_cast<std::ptrdiff_t>(n)};
}

// The recorder works on the memory member itself, so memory must be declared before it. Assigning
// a fresh MemoryHost to memory gives the recorder a clean game without building it anew.
class Run : public ::testing::Test {
  protected:
    test::TestWorld world;
    platform::MemoryHost memory;
    platform::RecordingHost recorder{memory};

    void SetUp() override {
        world.rankedPlayer(2, 10);
        world.rankedPlayer(3, 20);
        world.postFighters(1, 3, 1);
        world.weights = "x\r\n1\r\n2\r\n3\r\n";
    }

    // The world is installed first, so that adjust can cut or mark files that are already there.
    // Neither the log nor the console is cleared here; a test that runs several cases clears them
    // itself.
    RunOutcome run() {
        world.install(memory);
        adjust(memory);
        return runQmrank(recorder);
    }

    // Does nothing unless a test replaces it before calling run().
    std::function<void(platform::MemoryHost&)> adjust = [](platform::MemoryHost&) {};

    // Lists the opens in order, a failed one included, because the recorder logs it too. The two
    // reports are not among them: they are created, not opened.
    std::vector<std::string> opened() const {
        std::vector<std::string> names;
        for (const auto& op : recorder.log) {
            if (op.kind == platform::Operation::Open) {
                names.push_back(op.file);
            }
        }
        return names;
    }
};

TEST_F(Run, ACompleteRunDoesTheWholeJobAndClosesEverything) {
    writeInt32(world.players[3], field::assetD, 1); // weighted by line 2: 1
    writeInt32(world.players[3], field::assetF, 2); // weighted by line 4: 3
    const RunOutcome outcome = run();
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.message, "");
    EXPECT_EQ(recorder.console, test::ProgressLines);
    EXPECT_EQ(opened(),
              (std::vector<std::string>{"PLAYER.QM", "SECTOR.QM", "PORT.QM", "warcond.dat"}));
    EXPECT_EQ(memory.openCount(), 0u);
    // 80 is the base value, 1 is one assetD at weight 1, 6 is two assetF at weight 3, and 5 comes
    // from the fighters posted in SetUp.
    EXPECT_EQ(test::playerField(memory, 3, field::rankValue), 80 + 1 + 6 + 5);
    // Player 3 with 92 ranks above player 2 with 40, so 3 links to 2.
    EXPECT_EQ(test::playerField(memory, 3, field::nextRanked), 2);
    std::vector<std::string> closes;
    for (const auto& op : recorder.log) {
        if (op.kind == platform::Operation::Close) {
            closes.push_back(op.file);
        }
    }
    // The weights file is closed before the reports, and the three game files stay open until both
    // reports are closed.
    EXPECT_EQ(closes, (std::vector<std::string>{"warcond.dat", "rankings.ans", "rankings.txt",
                                                "PLAYER.QM", "SECTOR.QM", "PORT.QM"}));
}

// openedFirst ends with the missing file itself, since its failed open is in the log.
struct MissingFile {
    const char* name;
    std::vector<std::string> openedFirst;
    const char* message;
};

TEST_F(Run, EachMissingFileStopsTheRunAtItsOpenWithCode2) {
    const MissingFile cases[] = {
        {"PLAYER.QM", {"PLAYER.QM"}, "Runtime error 002 at 0001:0001.\r\n"},
        {"SECTOR.QM", {"PLAYER.QM", "SECTOR.QM"}, "Runtime error 002 at 0001:0002.\r\n"},
        {"PORT.QM", {"PLAYER.QM", "SECTOR.QM", "PORT.QM"}, "Runtime error 002 at 0001:0003.\r\n"},
        {"warcond.dat",
         {"PLAYER.QM", "SECTOR.QM", "PORT.QM", "warcond.dat"},
         "Runtime error 002 at 0003:0001.\r\n"},
    };
    for (const auto& c : cases) {
        // A fresh host and an empty log and console keep one case's files and operations out of
        // the next.
        memory = platform::MemoryHost{};
        recorder.log.clear();
        recorder.console.clear();
        world.install(memory);
        memory.files.erase(c.name);
        const auto before = memory.files;
        const RunOutcome outcome = runQmrank(recorder);
        EXPECT_EQ(outcome.status, 2) << c.name;
        EXPECT_EQ(outcome.message, c.message) << c.name;
        EXPECT_EQ(opened(), c.openedFirst) << c.name;
        // Even a missing warcond.dat, the last of the four opens, stops the run before its first
        // progress line.
        EXPECT_TRUE(recorder.console.empty()) << c.name;
        EXPECT_EQ(memory.files, before) << c.name;
    }
}

// progressLines is how many of the progress lines appear before the stop. alsoCheck defaults to
// nothing, so a case without file checks can leave it out.
struct BadGame {
    const char* what;
    std::function<void(platform::MemoryHost&)> adjust;
    int status;
    const char* message;
    std::size_t progressLines;
    std::function<void(const test::TestWorld&, platform::MemoryHost&)> alsoCheck = [](const auto&,
                                                                                      auto&) {};
};

TEST_F(Run, WhereEachKindOfBadGameStopsTheRun) {
    // The full sector file is 1001 records of 202 bytes, 202202 in all, so one byte less makes its
    // last record short. A read-only weights file does no harm, while a read-only player file is
    // refused at its open.
    const BadGame cases[] = {
        {"read-only player file", [](auto& m) { m.readOnlyFiles.insert("PLAYER.QM"); }, 5,
         "Runtime error 005 at 0001:0001.\r\n", 0},
        {"read-only weights file", [](auto& m) { m.readOnlyFiles.insert("warcond.dat"); }, 0, "",
         5},
        {"sector file one byte short, stopped before any player is written",
         [](auto& m) { m.files["SECTOR.QM"].resize(202202 - 1); }, 100,
         "Runtime error 100 at 0004:0001.\r\n", 2,
         [](const auto& w, auto& m) {
             EXPECT_EQ(m.files["PLAYER.QM"], test::recordBytes(w.players));
         }},
        {"player file of 4 records, stopped with the earlier base values written",
         [](auto& m) { m.files["PLAYER.QM"].resize(4 * RecordSize); }, 100,
         "Runtime error 100 at 0004:0002.\r\n", 3,
         [](const auto&, auto& m) {
             // Four records are numbers 0 to 3, so players 2 and 3 get their base values before
             // the read of record 4 falls short. The fighters' bonus is a later stage and is not
             // in the 80.
             EXPECT_EQ(test::playerField(m, 2, field::rankValue), 40);
             EXPECT_EQ(test::playerField(m, 3, field::rankValue), 80);
             EXPECT_EQ(m.files["PLAYER.QM"].size(), 4 * RecordSize);
         }},
        {"another run holds the game", [](auto& m) { m.lockedElsewhere.insert("PLAYER.QM"); }, 5,
         "Runtime error 005 at 0001:0007.\r\n", 0,
         [](const auto& w, auto& m) {
             EXPECT_EQ(m.files["PLAYER.QM"], test::recordBytes(w.players));
             // count is used because operator[] would add an empty entry for a file that is not
             // there.
             EXPECT_EQ(m.files.count("rankings.ans"), 0u);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        memory = platform::MemoryHost{};
        recorder.log.clear();
        recorder.console.clear();
        // Must be set before run(), which applies it to the newly installed files.
        adjust = c.adjust;
        const RunOutcome outcome = run();
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.message, c.message);
        EXPECT_EQ(recorder.console, firstLines(c.progressLines));
        c.alsoCheck(world, memory);
    }
}

TEST_F(Run, WhenTheTextReportCannotBeCreatedThePlayerFileIsAlreadyComplete) {
    adjust = [](auto& m) { m.readOnlyFiles.insert("rankings.txt"); };
    const RunOutcome outcome = run();
    EXPECT_EQ(outcome.status, 5);
    EXPECT_EQ(outcome.message, "Runtime error 005 at 0005:0002.\r\n");
    // All five lines appear because sorting is over before the reports are created; the links
    // checked below are already written.
    EXPECT_EQ(recorder.console, test::ProgressLines);
    EXPECT_TRUE(memory.files["rankings.ans"].empty());
    EXPECT_EQ(test::playerField(memory, 3, field::nextRanked), 2);
    EXPECT_EQ(test::playerField(memory, 2, field::nextRanked), ListEnd);
}

TEST_F(Run, ASecondRunOverTheFirstRunsOutputChangesNothing) {
    ASSERT_EQ(run().status, 0);
    const auto first = memory.files;
    // Calls runQmrank directly, because run() would install the world again over the first run's
    // output.
    ASSERT_EQ(runQmrank(recorder).status, 0);
    EXPECT_EQ(memory.files, first);
}

} // namespace
} // namespace qm
