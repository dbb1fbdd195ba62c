// The history (--history FILE) read back for the static site: every night's
// board, taken in line by line, kept only as far as the site shows it, so
// that ten years of nights fit in a few MiB: each player's story (its rank,
// value and name, night by night), the last night whole, and each night's
// news.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// One row of a night's board as the history holds it.
struct BoardRow {
    std::int32_t rank = 0;
    std::int32_t player = 0;
    std::string name; // UTF-8, each byte of the ship name as its CP437 glyph
    std::int64_t value = 0;
    std::optional<std::int32_t> team;
    std::vector<std::string> types;
    std::optional<std::int32_t> movement;
};

struct Night {
    std::string time; // UTC, ISO 8601 to the second
    std::vector<BoardRow> rows;
};

// The longest line a night is read from: a run's line of 79 rows with
// names escaped whole is some 40 KiB, and a line far longer is none of this
// program's, which is passed over unread so that it costs neither time nor
// memory.
inline constexpr std::size_t LongestNightLine = 1 << 20;

// A line of the history as one night, or nothing for a line that is none
// of this program's (an edit), which the site passes over: one longer than
// LongestNightLine, whose time is not UTC in ISO 8601 to the second, or
// whose rows could not be a night's (a player outside 2 to 80 or twice, a
// rank outside 1 to the number of rows or twice).
std::optional<Night> nightOf(std::string_view line);

// A player number's nights on the board.
struct StoryPoint {
    std::uint32_t night = 0; // the night's place in the history, from 0
    std::int32_t rank = 0;
    std::int64_t value = 0;
    std::uint32_t name = 0; // into the story's names
};
struct Story {
    std::vector<std::string> names; // each name the number had, in the order first seen
    std::vector<StoryPoint> points;
};

// What moved on one night against the night before it.
struct Mover {
    std::int32_t player = 0;
    std::string name;
    std::int32_t rank = 0;
    std::int32_t places = 0; // gained; negative: lost
};
struct NightNews {
    std::vector<Mover> movers; // the largest moves, at most MostMovers
    std::vector<Mover> joined; // not on the board the night before
    std::vector<Mover> left;   // on it the night before, not now (rank: as it was)
};
inline constexpr std::size_t MostMovers = 3;

// The periods the site's boards cover, in nights.
inline constexpr std::size_t WeekNights = 7, MonthNights = 30;

struct SiteHistory {
    std::vector<std::string> times; // every night's time, in order
    std::vector<Story> stories;     // by player number, 0 to 80
    Night last;                     // the latest night, whole
    std::vector<NightNews> news;    // one for each night
    SiteHistory();
    void add(Night night);
};

// One player's line of a period's board.
struct PeriodRow {
    std::int32_t player = 0;
    std::string name; // the latest in the period
    std::int32_t bestRank = 0;
    std::int64_t bestValue = 0;
    std::int32_t latestRank = 0;
    std::int64_t latestValue = 0;
    std::string latestTime;
    std::size_t nights = 0; // on the board in the period
};

// The board of the last nights nights (all of them: SIZE_MAX): each player
// on any of them, ordered by best rank, then best value (greatest first),
// then player number.
std::vector<PeriodRow> periodBoard(const SiteHistory& history, std::size_t nights);

} // namespace qm
