// Every file operation of a run, made to fail in turn: the run stops with the
// mapped code at that operation's own location, and the data files hold
// exactly the record writes made before it.
#include "host_errors.h"
#include "operation_text.h"
#include "platform/recording_host.h"
#include "ranking/ranking.h"
#include "replay.h"
#include "report/picture.h"
#include "run/history.h"
#include "run/run_sequence.h"
#include "run/sites.h"
#include "site_lookup.h"
#include "test_world.h"

#include <gtest/gtest.h>
#include <map>
#include <set>

namespace qm {
namespace {

using platform::Operation;

// A world where every pass and every kind of insertion happens: first entry,
// append, between, at the head, and a bonus over two sectors.
test::TestWorld everyPathWorld() {
    test::TestWorld world = test::distinctUnrankedWorld(11);
    world.rankedPlayer(2, 100);
    world.rankedPlayer(3, 50);
    world.rankedPlayer(4, 75);
    world.rankedPlayer(5, 200);
    for (const int p : {2, 3, 4, 5}) {
        auto& r = world.players[static_cast<std::size_t>(p)];
        for (const auto offset : {field::exempt, field::assetB, field::assetC, field::assetD,
                                  field::assetE, field::assetF, field::fighters, field::assetG}) {
            writeInt32(r, offset, 0);
        }
    }
    world.postFighters(3, 3, 1);
    world.postFighters(8, 3, 2);
    // Lines longer than the read buffer, so that each line read goes to the file.
    world.weights = std::string(4100, 'w') + "\r\n1" + std::string(4100, ' ') + "x\r\n2" +
                    std::string(4100, 'y') + "\r\n3" + std::string(4100, 'z') + "\r\n";
    return world;
}

// Every page and bulletin is asked for, so that their writes are walked too;
// the site table names them by their options.
const PageRequest Pages{"page.html", "page.txt",     "page.msg",     "page.asc",
                        "page.pcb",  "page.utf8ans", "fragment.html"};
// And the movement, the history and the picture (where the build makes
// pictures), whose steps are walked too.
const BoardRequest Board{true, "history.jsonl", picturesBuilt() ? "page.png" : ""};

struct WalkTotals {
    std::size_t runs = 0;
    std::set<std::string> sitesSeen;
};

struct FaultKind {
    int hostError;
    std::uint8_t code;
    bool shortTransfer;
};

const FaultKind IoError{test::HostIoError, 162, false};
const FaultKind DiskFull{test::HostDiskFull, 101, false};
const FaultKind ShortTransfer{0, 0, true};

void walk(const test::TestWorld& world, const std::vector<FaultKind>& kinds, WalkTotals& totals) {
    const auto cleanFiles = world.files();
    platform::MemoryHost clean;
    clean.files.insert(cleanFiles.begin(), cleanFiles.end());
    platform::RecordingHost reference(clean);
    ASSERT_EQ(runQmrank(reference, nullptr, Pages, {}, Board).status, 0);
    const auto& log = reference.log;
    const auto append = std::find_if(log.begin(), log.end(), [](const auto& op) {
        return op.kind == Operation::Append && op.file == Board.history;
    });
    ASSERT_NE(append, log.end());
    const auto appended = static_cast<std::size_t>(append - log.begin()) + 1;
    // The history is opened before the first write to the game.
    const auto open = std::find_if(log.begin(), log.end(), [](const auto& op) {
        return op.kind == Operation::OpenHistory && op.file == Board.history;
    });
    const auto firstWrite = std::find_if(log.begin(), log.end(), [](const auto& op) {
        return op.kind == Operation::WriteAt || op.kind == Operation::Create;
    });
    ASSERT_LT(open, firstWrite);

    for (std::size_t n = 1; n <= log.size(); ++n) {
        const auto& op = log[n - 1];
        for (const auto& kind : kinds) {
            platform::Fault fault{n, kind.hostError, std::nullopt};
            std::uint8_t code = kind.code;
            if (kind.shortTransfer) {
                if (op.kind != Operation::ReadAt && op.kind != Operation::WriteAt &&
                    op.kind != Operation::Write) {
                    continue;
                }
                fault.shortBytes = op.kind == Operation::ReadAt ? 201 : 100;
                code = op.kind == Operation::ReadAt ? 100 : 101;
            }
            SCOPED_TRACE("operation " + std::to_string(n) + " of " + std::to_string(log.size()) +
                         " (" + platform::operationText(op) + "), code " + std::to_string(code));
            platform::MemoryHost memory;
            memory.files.insert(cleanFiles.begin(), cleanFiles.end());
            platform::RecordingHost recorder(memory);
            recorder.fault = fault;
            recorder.log.reserve(n); // the run stops at the n-th operation
            const RunOutcome outcome = runQmrank(recorder, nullptr, Pages, {}, Board);
            ++totals.runs;

            ASSERT_EQ(outcome.status, code);
            ASSERT_EQ(outcome.message.size(), 33u);
            const std::string location = outcome.message.substr(21, 9);
            char codeText[4];
            std::snprintf(codeText, sizeof codeText, "%03u", code);
            ASSERT_EQ(outcome.message,
                      "Runtime error " + std::string(codeText) + " at " + location + ".\r\n");
            const SiteEntry* site = test::siteAt(location);
            ASSERT_NE(site, nullptr) << location;
            EXPECT_EQ(site->operation, op.kind) << location;
            EXPECT_EQ(site->file, test::fileInTable(op.file, Pages, Board)) << location;
            EXPECT_EQ(site->progressLinesBefore, op.consoleLinesBefore) << location;
            totals.sitesSeen.insert(location);
            // The history holds no line yet, so the movement counts from
            // PLAYER.QM: until the run's line is in, a failure puts the
            // player records back as the run read them, and that is all
            // that comes after it.
            ASSERT_GE(recorder.log.size(), n);
            if (n > appended) {
                ASSERT_EQ(recorder.log.size(), n) << "an operation came after the failure";
            }
            ASSERT_LE(recorder.log.size() - n,
                      static_cast<std::size_t>(LastRankedPlayer - FirstRankedPlayer + 1));
            for (std::size_t after = n; after < recorder.log.size(); ++after) {
                ASSERT_EQ(recorder.log[after].kind, Operation::WriteAt) << after;
                ASSERT_EQ(recorder.log[after].file, "PLAYER.QM") << after;
            }
            ASSERT_EQ(memory.files["PLAYER.QM"],
                      n <= appended ? cleanFiles.at("PLAYER.QM")
                                    : test::writtenBefore(cleanFiles.at("PLAYER.QM"), log, fault));
            for (const char* name : {"SECTOR.QM", "PORT.QM", "warcond.dat"}) {
                ASSERT_EQ(memory.files[name], cleanFiles.at(name)) << name;
            }
            // A page, the picture and the history come after the reports are
            // complete, and a history is never left with a part of a line:
            // only the closes of the data files, which keep the run lock
            // until then, come after its whole line.
            if (n > appended) {
                EXPECT_EQ(op.kind, Operation::Close) << location;
                // The same line as the clean run's but for its time.
                const auto& line = memory.files[Board.history];
                EXPECT_EQ(line.size(), clean.files[Board.history].size()) << location;
                EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << location;
                EXPECT_EQ(line.back(), '\n') << location;
            } else {
                // Made when it was opened, and removed again without a line.
                EXPECT_FALSE(memory.files.contains(Board.history)) << location;
            }
            if (op.kind == Operation::Replace || op.kind == Operation::Append) {
                for (const char* name : {"rankings.ans", "rankings.txt"}) {
                    ASSERT_EQ(memory.files[name], clean.files[name]) << name;
                }
            }
        }
        if (op.kind == Operation::WriteAt) {
            ASSERT_EQ(op.file, "PLAYER.QM") << "a record write to another file";
        }
    }
}

TEST(FaultWalk, EveryOperationOfARunOverEveryPath) {
    WalkTotals totals;
    walk(everyPathWorld(), {IoError, DiskFull, ShortTransfer}, totals);
    std::set<std::string> all;
    for (const auto& entry : siteTable()) {
        // The others lie outside the run, before it starts; a build without
        // pictures never writes one.
        if (entry.operation && (picturesBuilt() || entry.file != std::string(PictureFile))) {
            all.insert(locationText(entry.site));
        }
    }
    EXPECT_EQ(totals.sitesSeen, all) << "a failure site was never reached";
    std::printf("fault walk over every path: %zu faulted runs\n", totals.runs);
}

TEST(FaultWalk, EveryOperationOfARunOverARandomWorld) {
    WalkTotals totals;
    test::TestWorld random;
    static_cast<world::World&>(random) = world::randomWorld(1);
    walk(random, {IoError, ShortTransfer}, totals);
    std::printf("fault walk over a random world: %zu faulted runs\n", totals.runs);
}

} // namespace
} // namespace qm
