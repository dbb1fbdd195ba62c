// Movement and history over runs of one game whose values change between
// them: the rows' previous ranks and movement, in JSON and on the pages,
// agree with the rankings.txt of the runs before and after; without
// --movement the pages are the bulletin as it was; the history holds one
// whole line a run, and a failure while appending leaves only whole lines.
#include "gamedata/game_record.h"
#include "program.h"
#include "ranking/ranking.h"
#include "report_rows.h"
#include "report_text.h"
#include "test_world.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <tuple>

namespace qm {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using Row = test::ReportRow;

std::map<int, int> ranksOf(const std::vector<Row>& rows) {
    std::map<int, int> ranks;
    for (const auto& r : rows) {
        ranks[r.player] = r.rank;
    }
    return ranks;
}

// The movement column as the issue spells it, from two boards.
std::string expectedColumn(const std::map<int, int>& before, const Row& row) {
    const auto found = before.find(row.player);
    if (found == before.end()) {
        return "NEW";
    }
    const int moved = found->second - row.rank;
    return moved == 0 ? "=" : (moved > 0 ? "▲" : "▼") + std::to_string(std::abs(moved));
}

void setPlayerField(const fs::path& file, int player, std::size_t offset, std::int32_t value) {
    auto bytes = test::readFile(file);
    GameRecord record;
    const auto at = static_cast<std::ptrdiff_t>(static_cast<std::size_t>(player) * RecordSize);
    std::copy_n(bytes.begin() + at, RecordSize, record.bytes.begin());
    writeInt32(record, offset, value);
    std::copy(record.bytes.begin(), record.bytes.end(), bytes.begin() + at);
    test::writeBytes(file, bytes);
}

// Between two nights: new weights (so values and order change), player 32
// gets an owner (new on the board) and player 12, the last, a negative
// asset B (off the board).
void changeTheGame(const fs::path& dir) {
    test::writeBytes(dir / "warcond.dat", test::bytesOf("weights\r\n1\r\n1\r\n2000\r\n"));
    setPlayerField(dir / "PLAYER.QM", 32, field::owner, 32);
    setPlayerField(dir / "PLAYER.QM", 12, field::assetB, -1);
}

// The text of the page: the markup taken away and the entities read back.
std::string pageText(const std::string& html) {
    const auto start = html.find("<pre>\n") + 6;
    const std::string body = html.substr(start, html.find("</pre>") - start);
    std::string plain = std::regex_replace(body, std::regex("<[^>]*>"), "");
    for (const auto& [entity, c] : std::vector<std::pair<std::string, std::string>>{
             {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&amp;", "&"}}) {
        plain = std::regex_replace(plain, std::regex(entity), c);
    }
    return plain;
}

struct TwoNights {
    test::TempDir dir;
    std::string first, second; // the two rankings.txt
    test::ProgramResult dryJson, explainJson, run;
};

// Night one, a plain run; then the game changes; night two as a dry run with
// JSON, the explanations in JSON, and the real run with both pages.
void twoNights(TwoNights& n, const std::vector<std::string>& pages) {
    world::demoWorld().writeTo(n.dir.path());
    ASSERT_EQ(test::runQmrankIn(n.dir.path()).status, 0);
    n.first = test::textOf(test::readFile(n.dir / "rankings.txt"));
    changeTheGame(n.dir.path());
    n.dryJson = test::runQmrankIn(n.dir.path(), test::withArguments({"--dry-run", "--json"}));
    n.explainJson = test::runQmrankIn(n.dir.path(), test::withArguments({"--explain", "--json"}));
    n.run = test::runQmrankIn(n.dir.path(), test::withArguments(pages));
    n.second = test::textOf(test::readFile(n.dir / "rankings.txt"));
}

TEST(Movement, JsonAndPagesAgreeWithTheTwoNightsRankings) {
    TwoNights n;
    twoNights(n, {"--movement", "--html", "page.html", "--utf8", "page.txt"});
    ASSERT_EQ(n.run.status, 0) << n.run.out;
    const auto before = ranksOf(test::reportRows(n.first));
    const auto after = test::reportRows(n.second);
    ASSERT_FALSE(after.empty());
    EXPECT_TRUE(before.contains(12) && !ranksOf(after).contains(12)) << "12 drops out";

    std::map<std::string, int> kinds;
    const auto dry = json::parse(n.dryJson.out);
    ASSERT_EQ(dry["rankings"].size(), after.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        const Row& row = after[i];
        const auto& j = dry["rankings"][i];
        SCOPED_TRACE("player " + std::to_string(row.player));
        EXPECT_EQ(j["player"], row.player);
        EXPECT_EQ(j["rank"], row.rank);
        const std::string column = expectedColumn(before, row);
        ++kinds[column == "=" || column == "NEW" ? column : column.substr(0, 3)];
        if (column == "NEW") {
            EXPECT_TRUE(j["previousRank"].is_null());
            EXPECT_TRUE(j["movement"].is_null());
        } else {
            EXPECT_EQ(j["previousRank"], before.at(row.player));
            EXPECT_EQ(j["movement"], before.at(row.player) - row.rank);
        }
    }
    EXPECT_EQ(kinds.size(), 4u) << "up, down, the same and new all happen";
    EXPECT_EQ(kinds["NEW"], 1);

    // The explanations give the same movement for each row.
    const auto explained = json::parse(n.explainJson.out);
    for (const auto& story : explained["players"]) {
        const auto row = std::find_if(after.begin(), after.end(),
                                      [&](const Row& r) { return story["player"] == r.player; });
        if (row == after.end()) {
            EXPECT_TRUE(story["movement"].is_null()) << story["player"];
            continue;
        }
        const std::string column = expectedColumn(before, *row);
        EXPECT_EQ(story["movement"],
                  column == "NEW" ? json(nullptr) : json(before.at(row->player) - row->rank));
    }

    // Each line of the UTF-8 text is the report's line, then, on a row's
    // first line, the column; the page shows the same text.
    const std::string page = test::textOf(test::readFile(n.dir / "page.txt"));
    const std::string report = test::utf8OfReport(n.second);
    std::vector<std::string> pageLines, reportLines;
    for (std::size_t at = 0, end; (end = page.find('\n', at)) != std::string::npos; at = end + 1) {
        pageLines.push_back(page.substr(at, end - at));
    }
    for (std::size_t at = 0, end; (end = report.find('\n', at)) != std::string::npos;
         at = end + 1) {
        reportLines.push_back(report.substr(at, end - at));
    }
    ASSERT_EQ(pageLines.size(), reportLines.size());
    EXPECT_EQ(pageLines[5], reportLines[5] + "  Move");
    EXPECT_EQ(pageLines[6], reportLines[6] + "  #**#");
    std::size_t row = 0;
    for (std::size_t i = 7; i < pageLines.size(); ++i) {
        if (reportLines[i] == "  KLNG") { // the second line of a ship with both flags
            EXPECT_EQ(pageLines[i], reportLines[i]);
            continue;
        }
        ASSERT_LT(row, after.size());
        const std::string padded =
            reportLines[i] +
            std::string(57 - std::min<std::size_t>(57, reportLines[i].size()), ' ');
        EXPECT_EQ(pageLines[i], padded + "  " + expectedColumn(before, after[row++]));
    }
    EXPECT_EQ(row, after.size());
    EXPECT_EQ(pageText(test::textOf(test::readFile(n.dir / "page.html"))), page);
}

// One night's board read back two ways: from the values it left in
// PLAYER.QM and from the history's last line. Both are the bulletin as
// callers saw it, so they give every player the same previous rank: the
// exempt sysop ship, which holds a place in the list but had no row, has
// none in either.
TEST(Movement, ThePlayerFileAndTheHistoryGiveTheSameBoardBefore) {
    test::TempDir dir;
    world::demoWorld().writeTo(dir.path());
    ASSERT_EQ(
        test::runQmrankIn(dir.path(), test::withArguments({"--history", "history.jsonl"})).status,
        0);
    const auto board =
        ranksOf(test::reportRows(test::textOf(test::readFile(dir / "rankings.txt"))));
    std::map<int, int> inLine;
    const auto line = json::parse(test::readFile(dir / "history.jsonl"));
    for (const auto& row : line["rankings"]) {
        inLine[row["player"].get<int>()] = row["rank"].get<int>();
    }
    ASSERT_EQ(inLine, board);
    changeTheGame(dir.path());

    const auto explained =
        test::runQmrankIn(dir.path(), test::withArguments({"--explain", "--all", "--json"}));
    ASSERT_EQ(explained.status, 0) << explained.err;
    bool exemptInTheList = false;
    const auto stories = json::parse(explained.out);
    for (const auto& story : stories["players"]) {
        SCOPED_TRACE("player " + std::to_string(story["player"].get<int>()));
        const auto found = board.find(story["player"].get<int>());
        EXPECT_EQ(story["previousRank"],
                  found == board.end() ? json(nullptr) : json(found->second));
        exemptInTheList = exemptInTheList || (story["exempt"] == true && story["listPlace"] != 0);
    }
    EXPECT_TRUE(exemptInTheList) << "the demo's sysop ship must be exempt and in the list";

    const auto fromFile =
        test::runQmrankIn(dir.path(), test::withArguments({"--dry-run", "--json"}));
    const auto fromHistory = test::runQmrankIn(
        dir.path(), test::withArguments({"--dry-run", "--json", "--history", "history.jsonl"}));
    ASSERT_EQ(fromFile.status, 0) << fromFile.err;
    ASSERT_EQ(fromHistory.status, 0) << fromHistory.err;
    EXPECT_EQ(json::parse(fromFile.out)["rankings"], json::parse(fromHistory.out)["rankings"]);
}

TEST(Movement, ThePageShowsEachKindInItsColour) {
    TwoNights n;
    twoNights(n, {"--movement", "--html", "page.html"});
    ASSERT_EQ(n.run.status, 0) << n.run.out;
    const std::string html = test::textOf(test::readFile(n.dir / "page.html"));
    // Bright green up, bright red down, grey the same, yellow new, as the
    // VGA palette's classes name them.
    for (const auto& [pattern, what] : std::vector<std::pair<const char*, const char*>>{
             {R"(<span class="f10 b0">▲\d+</span>)", "up"},
             {R"(<span class="f12 b0">▼\d+</span>)", "down"},
             {R"(<span class="f7 b0">=</span>)", "same"},
             {R"(<span class="f14 b0">NEW</span>)", "new"}}) {
        EXPECT_TRUE(std::regex_search(html, std::regex(pattern))) << what;
    }
}

// Night one with the page; the game changes; night two's run fails once
// PLAYER.QM is complete, at the page's rename, or is broken off as the page
// is synced (the page then goes in whole): PLAYER.QM is as it was before
// that run, and the run made again, as the words advise, shows the
// movement between the two nights' rankings.txt, not a board where every
// row stayed where it was.
// So it is with a history that holds no line yet (the first night of one),
// which the run made again counts from PLAYER.QM as well.
TEST(Movement, ARunEndedBeforeItsPageLeavesTheMovementToTheRunMadeAgain) {
    if (std::system("command -v strace >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "strace is not installed: no way to end a run inside its page";
    }
    const std::vector<std::string> firstNight{"--movement", "--utf8", "page.txt"};
    for (const auto& [inject, status, pages] :
         {std::tuple<std::string, int, std::vector<std::string>>{"inject=renameat:error=EIO", 162,
                                                                 firstNight},
          {"inject=fsync:signal=SIGTERM", 255, firstNight},
          {"inject=renameat:error=EIO",
           162,
           {"--movement", "--utf8", "page.txt", "--history", "history.jsonl"}},
          {"inject=fsync:signal=SIGTERM",
           255,
           {"--movement", "--utf8", "page.txt", "--history", "history.jsonl"}}}) {
        SCOPED_TRACE(inject + (pages.size() > firstNight.size() ? " with --history" : ""));
        test::TempDir dir;
        world::demoWorld().writeTo(dir.path());
        ASSERT_EQ(test::runQmrankIn(dir.path(), test::withArguments(firstNight)).status, 0);
        const auto first = test::textOf(test::readFile(dir / "rankings.txt"));
        const auto lastPage = test::readFile(dir / "page.txt");
        changeTheGame(dir.path());
        const auto players = test::readFile(dir / "PLAYER.QM");

        auto traced = test::withArguments(
            {"-f", "-qq", "-o", (dir / "trace").string(), "-e", "trace=renameat,fsync", "-e",
             inject, "-E", "ASAN_OPTIONS=detect_leaks=0", test::qmrankBinary().string()});
        traced.arguments.insert(traced.arguments.end(), pages.begin(), pages.end());
        const auto ended = test::runProgram("strace", dir.path(), traced);
        ASSERT_EQ(ended.status, status) << ended.out << ended.err;
        if (status != 255) {
            EXPECT_EQ(test::readFile(dir / "page.txt"), lastPage);
        }
        EXPECT_EQ(test::readFile(dir / "PLAYER.QM"), players);

        const auto again = test::runQmrankIn(dir.path(), test::withArguments(pages));
        ASSERT_EQ(again.status, 0) << again.err;
        const auto before = ranksOf(test::reportRows(first));
        const auto after = test::reportRows(test::textOf(test::readFile(dir / "rankings.txt")));
        const std::string page = test::textOf(test::readFile(dir / "page.txt"));
        std::size_t moved = 0;
        for (const Row& row : after) {
            const std::string column = expectedColumn(before, row);
            moved += column != "=";
            EXPECT_NE(page.find(" #" + std::to_string(row.player) + " "), std::string::npos);
        }
        EXPECT_GT(moved, 5u) << "the nights differ";
        // Row by row, the page's column is the movement between the nights.
        std::size_t row = 0;
        for (std::size_t at = 0, end; (end = page.find('\n', at)) != std::string::npos;
             at = end + 1) {
            const std::string line = page.substr(at, end - at);
            if (row < after.size() &&
                line.find(" #" + std::to_string(after[row].player) + " ") != std::string::npos) {
                EXPECT_TRUE(line.ends_with("  " + expectedColumn(before, after[row]))) << line;
                ++row;
            }
        }
        EXPECT_EQ(row, after.size());
    }
}

// The game makes a newcomer's record from nothing: every byte 0, then the
// ship's own fields, so its value and link are 0 rather than what the last
// run left. Over random worlds, each with newcomers in the places of players
// that were not valued the night before, the second night's rows agree with
// the two nights' rankings.txt: a newcomer is new, and no one else's rank
// before is moved by it.
TEST(Movement, ANewcomerTheGameZeroFilledIsNewAndMovesNoOne) {
    int newcomers = 0, others = 0;
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("random world " + std::to_string(seed));
        test::TempDir dir;
        auto game = world::randomWorld(seed);
        // Names the rows can be read back by: the values stay the world's.
        for (int p = FirstRankedPlayer; p <= LastRankedPlayer; ++p) {
            setShipName(game.players[static_cast<std::size_t>(p)], "Ship " + std::to_string(p));
        }
        game.writeTo(dir.path());
        ASSERT_EQ(test::runQmrankIn(dir.path()).status, 0);
        const auto before =
            ranksOf(test::reportRows(test::textOf(test::readFile(dir / "rankings.txt"))));

        auto bytes = test::readFile(dir / "PLAYER.QM");
        std::set<int> joined;
        for (int p = FirstRankedPlayer; p <= LastRankedPlayer && joined.size() < 3; ++p) {
            GameRecord record;
            const auto at = static_cast<std::ptrdiff_t>(static_cast<std::size_t>(p) * RecordSize);
            std::copy_n(bytes.begin() + at, RecordSize, record.bytes.begin());
            if (readInt32(record, field::rankValue) != -1) {
                continue;
            }
            record = GameRecord{};
            record.bytes[field::active] = 1;
            setShipName(record, "Newcomer " + std::to_string(p));
            writeInt32(record, field::owner, p);
            writeInt32(record, field::assetA, 1000 * p);
            std::copy(record.bytes.begin(), record.bytes.end(), bytes.begin() + at);
            joined.insert(p);
        }
        ASSERT_FALSE(joined.empty()) << "the world has a player without a value";
        test::writeBytes(dir / "PLAYER.QM", bytes);

        const auto dry =
            test::runQmrankIn(dir.path(), test::withArguments({"--dry-run", "--json"}));
        ASSERT_EQ(dry.status, 0) << dry.err;
        ASSERT_EQ(test::runQmrankIn(dir.path()).status, 0);
        const auto after = test::reportRows(test::textOf(test::readFile(dir / "rankings.txt")));
        const auto rows = json::parse(dry.out)["rankings"];
        ASSERT_EQ(rows.size(), after.size());
        for (std::size_t i = 0; i < after.size(); ++i) {
            const Row& row = after[i];
            SCOPED_TRACE("player " + std::to_string(row.player));
            ASSERT_EQ(rows[i]["player"], row.player);
            const auto found = before.find(row.player);
            if (joined.contains(row.player)) {
                ++newcomers;
                EXPECT_TRUE(rows[i]["previousRank"].is_null());
            } else if (found != before.end()) {
                ++others;
                EXPECT_EQ(rows[i]["previousRank"], found->second);
            }
        }
    }
    EXPECT_GT(newcomers, 40);
    EXPECT_GT(others, 400);
}

// A run whose only failure is a close of a data file, once the reports and
// pages are complete, cannot put PLAYER.QM back: its words say that the
// pages are complete and that a run made again would count from this run's
// values, as the run made again then shows (every row =).
TEST(Movement, AFailingCloseSaysThatTheRunMadeAgainCountsFromThisRun) {
    if (std::system("command -v strace >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "strace is not installed: no way to fail a close";
    }
    const std::vector<std::string> pages{"--movement", "--utf8", "page.txt"};
    test::TempDir dir;
    world::demoWorld().writeTo(dir.path());
    ASSERT_EQ(test::runQmrankIn(dir.path(), test::withArguments(pages)).status, 0);
    changeTheGame(dir.path());
    auto traced = test::withArguments(
        {"-f", "-qq", "-o", (dir / "trace").string(), "-P", (dir / "PLAYER.QM").string(), "-e",
         "trace=close", "-e", "inject=close:error=EIO", "-E", "ASAN_OPTIONS=detect_leaks=0",
         test::qmrankBinary().string()});
    traced.arguments.insert(traced.arguments.end(), pages.begin(), pages.end());
    const auto ended = test::runProgram("strace", dir.path(), traced);
    ASSERT_EQ(ended.status, 162) << ended.out << ended.err;
    EXPECT_EQ(ended.out, "Runtime error 162 at 0001:0004.\r\n");
    EXPECT_NE(ended.err.find("qmrank: stopped closing PLAYER.QM: a general failure: an I/O error "
                             "as PLAYER.QM was closed, as the disk or a network file system "
                             "wrote back what the run had written.\n"),
              std::string::npos)
        << ended.err;
    EXPECT_NE(ended.err.find("qmrank: the reports and pages are complete all the same, and "
                             "PLAYER.QM holds this run's values: a run made again would count "
                             "its movement from them, every row =.\n"),
              std::string::npos)
        << ended.err;
    const auto page = test::readFile(dir / "page.txt");
    const auto again = test::runQmrankIn(dir.path(), test::withArguments(pages));
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(test::readFile(dir / "page.txt"), page) << "the words foretold this";
}

// With --history, a newcomer that the game made in the record of a player
// on the last board (every byte 0, then its own fields) is new, as the two
// nights' rankings.txt show it, not that player: over random worlds, every
// newcomer row is NEW and every other row keeps its rank before.
TEST(Movement, ANewcomerInADepartedPlayersPlaceIsNewWithAHistory) {
    int newcomers = 0, others = 0;
    const std::vector<std::string> history{"--history", "history.jsonl"};
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("random world " + std::to_string(seed));
        test::TempDir dir;
        auto game = world::randomWorld(seed);
        for (int p = FirstRankedPlayer; p <= LastRankedPlayer; ++p) {
            setShipName(game.players[static_cast<std::size_t>(p)], "Ship " + std::to_string(p));
        }
        game.writeTo(dir.path());
        ASSERT_EQ(test::runQmrankIn(dir.path(), test::withArguments(history)).status, 0);
        const auto first = test::reportRows(test::textOf(test::readFile(dir / "rankings.txt")));
        ASSERT_GE(first.size(), 4u);
        // Two players on the board leave, and newcomers take their records.
        auto bytes = test::readFile(dir / "PLAYER.QM");
        std::map<std::string, int> before; // by name, as a sysop reads the two nights
        for (const auto& row : first) {
            before["Ship " + std::to_string(row.player)] = row.rank;
        }
        std::set<int> joined{first[1].player, first[first.size() - 2].player};
        for (const int p : joined) {
            GameRecord record;
            record.bytes[field::active] = 1;
            setShipName(record, "Newbie " + std::to_string(p));
            writeInt32(record, field::owner, p);
            writeInt32(record, field::assetA, 155000);
            const auto at = static_cast<std::ptrdiff_t>(static_cast<std::size_t>(p) * RecordSize);
            std::copy(record.bytes.begin(), record.bytes.end(), bytes.begin() + at);
        }
        test::writeBytes(dir / "PLAYER.QM", bytes);

        auto dryArguments = history;
        dryArguments.insert(dryArguments.end(), {"--dry-run", "--json"});
        const auto dry = test::runQmrankIn(dir.path(), test::withArguments(dryArguments));
        ASSERT_EQ(dry.status, 0) << dry.err;
        ASSERT_EQ(test::runQmrankIn(dir.path(), test::withArguments(history)).status, 0);
        const auto after = test::reportRows(test::textOf(test::readFile(dir / "rankings.txt")));
        const auto rows = json::parse(dry.out)["rankings"];
        ASSERT_EQ(rows.size(), after.size());
        for (std::size_t i = 0; i < after.size(); ++i) {
            const Row& row = after[i];
            SCOPED_TRACE("player " + std::to_string(row.player));
            ASSERT_EQ(rows[i]["player"], row.player);
            const auto found = before.find(row.name);
            if (found == before.end()) {
                newcomers += joined.contains(row.player);
                EXPECT_TRUE(rows[i]["previousRank"].is_null()) << row.name;
            } else {
                ++others;
                EXPECT_EQ(rows[i]["previousRank"], found->second) << row.name;
            }
        }
    }
    EXPECT_GE(newcomers, 20);
    EXPECT_GT(others, 100);
}

// The second night without --movement: the pages are exactly those of a
// run that never heard of movement, and with history and picture the game,
// the reports and the pages are what the plain run writes.
TEST(Movement, WithoutItThePagesAreTheBulletinAsItWas) {
    test::TempDir plain, board;
    for (const auto* dir : {&plain, &board}) {
        world::demoWorld().writeTo(dir->path());
        ASSERT_EQ(test::runQmrankIn(dir->path()).status, 0);
        changeTheGame(dir->path());
    }
    ASSERT_EQ(test::runQmrankIn(plain.path(),
                                test::withArguments({"--html", "page.html", "--utf8", "page.txt"}))
                  .status,
              0);
    const std::vector<std::string> arguments{"--html",    "page.html",     "--utf8", "page.txt",
                                             "--history", "history.jsonl", "--png",  "picture.png"};
    const auto result = test::runQmrankIn(board.path(), test::withArguments(arguments));
    ASSERT_EQ(result.status, 0) << result.out;
    EXPECT_TRUE(fs::remove(board / "history.jsonl"));
    EXPECT_TRUE(fs::remove(board / "picture.png"));
    EXPECT_EQ(test::snapshot(board.path()), test::snapshot(plain.path()));
    EXPECT_EQ(test::textOf(test::readFile(plain / "page.txt")),
              test::utf8OfReport(test::textOf(test::readFile(plain / "rankings.txt"))));
}

} // namespace
} // namespace qm
