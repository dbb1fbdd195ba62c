// The explanations held against the run itself, on many random worlds: each
// player's rank and value, the sectors whose fighters the run added to its
// value with what each added, and its name as its row in rankings.txt shows
// it. The run is watched through its file operations, so an explanation that
// restates a rule of the run, rather than calling it, is caught when the two
// drift apart.
#include "gamedata/records.h"
#include "ranking/ranking.h"
#include "run/run_sequence.h"
#include "test_world.h"
#include "views/dry_run.h"

#include <algorithm>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>

namespace qm {
namespace {

struct Credit {
    std::int32_t sector = 0;
    std::int32_t valueAfter = 0;
    friend bool operator==(const Credit&, const Credit&) = default;
};

struct SeenRun {
    std::map<std::int32_t, std::int32_t> baseValue; // as the base-value pass wrote it
    std::map<std::int32_t, std::vector<Credit>> credits;
    std::string text;                 // rankings.txt
    std::vector<std::uint8_t> player; // PLAYER.QM after the run
};

std::int32_t rankValueIn(const std::vector<std::uint8_t>& bytes) {
    GameRecord record;
    std::copy_n(bytes.begin(), RecordSize, record.bytes.begin());
    return readInt32(record, field::rankValue);
}

// The real run on an in-memory game, with what its passes wrote: the base
// values come before the fourth progress line, and in the bonus pass each
// sector read is followed by the write of the player it credits.
SeenRun seenRun(const test::TestWorld& world) {
    platform::MemoryHost disk;
    world.install(disk);
    platform::RecordingHost recorder(disk);
    EXPECT_EQ(runQmrank(recorder).status, 0);
    SeenRun seen;
    std::int32_t sector = 0;
    for (const auto& op : recorder.log) {
        const auto record = static_cast<std::int32_t>(op.offset / std::int64_t{RecordSize});
        if (op.kind == platform::Operation::WriteAt && op.file == "PLAYER.QM") {
            if (op.consoleLinesBefore == 3) {
                seen.baseValue[record] = rankValueIn(op.data);
            } else if (op.consoleLinesBefore == 4) {
                seen.credits[record].push_back({sector, rankValueIn(op.data)});
            }
        } else if (op.kind == platform::Operation::ReadAt && op.file == "SECTOR.QM" &&
                   op.consoleLinesBefore == 4) {
            sector = record;
        }
    }
    const auto& text = disk.files.at("rankings.txt");
    seen.text.assign(text.begin(), text.end());
    seen.player = disk.files.at("PLAYER.QM");
    return seen;
}

// The rows of rankings.txt, after its seven heading lines.
std::vector<std::string> rowsOf(const std::string& text) {
    std::vector<std::string> rows;
    std::size_t at = 0;
    for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
        rows.push_back(text.substr(at, end - at));
    }
    rows.erase(rows.begin(), rows.begin() + std::min<std::ptrdiff_t>(7, std::ssize(rows)));
    return rows;
}

// A row as the heading's ruler lays it out: rank in 4 columns, value in 14,
// then the name as shown, the team in 6 and the type after two spaces.
std::string expectedRow(const PlayerStory& s) {
    char numbers[32], team[16];
    std::snprintf(numbers, sizeof numbers, "%4d%14d", *s.rank, s.value);
    std::snprintf(team, sizeof team, "%6s", s.team < 0 ? "NONE" : std::to_string(s.team).c_str());
    return numbers + s.shownName + team + "  " + (s.fed ? "FED" : s.klng ? "KLNG" : "ROM");
}

// The explanations of every player of world, each held against the run.
std::vector<PlayerStory> explainedAsTheRunRanks(const test::TestWorld& world) {
    const SeenRun seen = seenRun(world);
    platform::MemoryHost disk;
    world.install(disk);
    const DryRun dry = dryRun(disk, false);
    EXPECT_EQ(dry.outcome.status, 0);
    const auto stories = explainPlayers(dry.picture);
    EXPECT_EQ(stories.size(), 79u);

    const auto rows = rowsOf(seen.text);
    std::size_t row = 0;
    for (const auto& s : stories) {
        SCOPED_TRACE("player " + std::to_string(s.player));
        const auto at =
            static_cast<std::ptrdiff_t>(static_cast<std::size_t>(s.player) * RecordSize);
        EXPECT_EQ(s.value, rankValueIn({seen.player.begin() + at, seen.player.end()}));

        std::int32_t before = seen.baseValue.contains(s.player) ? seen.baseValue.at(s.player) : 0;
        if (s.ranked && !s.exempt) {
            EXPECT_EQ(s.base.sum() < 0 ? OverflowValue : s.base.sum(), before) << "base value";
        }
        std::vector<Credit> credits;
        for (const auto& b : s.bonus) {
            credits.push_back({b.sector, b.valueAfter});
            if (before == OverflowValue) {
                EXPECT_EQ(b.added, 0) << "sector " << b.sector;
            } else if (b.valueAfter != OverflowValue) {
                EXPECT_EQ(static_cast<std::uint32_t>(before) + static_cast<std::uint32_t>(b.added),
                          static_cast<std::uint32_t>(b.valueAfter))
                    << "sector " << b.sector;
            }
            before = b.valueAfter;
        }
        const auto credited = seen.credits.find(s.player);
        EXPECT_EQ(credits,
                  credited == seen.credits.end() ? std::vector<Credit>{} : credited->second);

        if (!s.rank) {
            continue;
        }
        EXPECT_EQ(row < rows.size() ? rows[row++] : "no row", expectedRow(s));
        if (s.fed && s.klng) {
            EXPECT_EQ(row < rows.size() ? rows[row++] : "no row", "  KLNG");
        }
    }
    EXPECT_EQ(row, rows.size()) << "a row that no explanation gives";
    return stories;
}

TEST(Explain, EachPlayerIsExplainedAsTheRunRanksIt) {
    std::size_t bonusSectors = 0, longNames = 0, ranked = 0;
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("random world " + std::to_string(seed));
        test::TestWorld world;
        static_cast<world::World&>(world) = world::randomWorld(seed);
        for (const auto& s : explainedAsTheRunRanks(world)) {
            bonusSectors += s.bonus.size();
            longNames += s.rank && s.shownName.front() != ' '; // fills its column or more
            ranked += s.rank.has_value();
        }
    }
    // The worlds reach what the test is for.
    EXPECT_GT(bonusSectors, 100u);
    EXPECT_GT(longNames, 0u);
    EXPECT_GT(ranked, 400u);
}

// A sector of a player who earns the bonus, but with no fighters in it (0,
// or a count below 0), adds nothing and is not among the player's sectors;
// the sector with fighters beside it is.
TEST(Explain, ASectorWithoutFightersIsNoBonusSector) {
    test::TestWorld world;
    world.rankedPlayer(3, 1);
    world.postFighters(5, 3, 10);
    world.postFighters(7, 3, 0);
    world.postFighters(8, 3, -4);
    const auto stories = explainedAsTheRunRanks(world);
    const auto story = std::find_if(stories.begin(), stories.end(),
                                    [](const PlayerStory& s) { return s.player == 3; });
    ASSERT_NE(story, stories.end());
    ASSERT_EQ(story->bonus.size(), 1u);
    EXPECT_EQ(story->bonus[0].sector, 5);
    EXPECT_EQ(story->bonus[0].added, 50);
    EXPECT_EQ(story->value, 4 + 50);
}

} // namespace
} // namespace qm
