#include "report/site_history.h"

#include "ranking/ranking.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <limits>

namespace qm {

namespace {

using nlohmann::json;

// The line's characters, by a type of the reader's own, so that the parser
// made for it is this file's alone and built as this file is.
struct LineIterator {
    using iterator_category = std::forward_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;
    const char* at = nullptr;
    reference operator*() const { return *at; }
    LineIterator& operator++() {
        ++at;
        return *this;
    }
    LineIterator operator++(int) {
        LineIterator before = *this;
        ++at;
        return before;
    }
    friend bool operator==(const LineIterator&, const LineIterator&) = default;
};

// Takes a line in as the parser reads it, with no document built: the
// night's time and each row's fields; the rest (the weights) is passed over.
// Depth 1 is the line's object, 2 its "rankings", 3 a row, 4 a row's types.
class NightReader {
  public:
    Night night;
    bool bad = false, haveTime = false, haveRankings = false;

    bool null() { return scalar(); }
    bool boolean(bool) { return scalar(); }
    bool number_integer(json::number_integer_t value) { return integer(value); }
    bool number_unsigned(json::number_unsigned_t value) {
        return value > static_cast<json::number_unsigned_t>(INT64_MAX)
                   ? scalar()
                   : integer(static_cast<std::int64_t>(value));
    }
    bool number_float(json::number_float_t, const json::string_t&) { return scalar(); }
    bool binary(json::binary_t&) { return scalar(); }
    bool string(json::string_t& text) {
        if (depth_ == 1 && key_ == "time") {
            night.time = std::move(text);
            haveTime = true;
        } else if (inRow() && field_ == "name") {
            row_.name = std::move(text);
        } else if (inTypes_ && depth_ == 4) {
            row_.types.push_back(std::move(text));
        }
        return scalar();
    }
    bool start_object(std::size_t) {
        ++depth_;
        if (inRankings_ && depth_ == 3) {
            row_ = {};
            haveRank_ = havePlayer_ = false;
        }
        return keep(depth_ != 1 || !started_++);
    }
    bool key(json::string_t& name) {
        if (depth_ == 1) {
            key_ = std::move(name);
        } else if (inRow()) {
            field_ = std::move(name);
        }
        return true;
    }
    bool end_object() {
        if (inRow()) {
            if (!haveRank_ || !havePlayer_ || row_.player < FirstRankedPlayer ||
                row_.player > LastRankedPlayer) {
                return keep(false);
            }
            night.rows.push_back(std::move(row_));
        }
        --depth_;
        return true;
    }
    bool start_array(std::size_t) {
        ++depth_;
        if (depth_ == 1) {
            return keep(false);
        }
        if (depth_ == 2 && key_ == "rankings") {
            inRankings_ = haveRankings = true;
        } else if (inRankings_ && depth_ == 4 && field_ == "types") {
            inTypes_ = true;
        }
        return true;
    }
    bool end_array() {
        if (depth_ == 2) {
            inRankings_ = false;
        } else if (depth_ == 4) {
            inTypes_ = false;
        }
        --depth_;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        return keep(false);
    }

  private:
    int depth_ = 0;
    int started_ = 0;
    bool inRankings_ = false, inTypes_ = false;
    bool haveRank_ = false, havePlayer_ = false;
    std::string key_, field_;
    BoardRow row_;

    bool inRow() const { return inRankings_ && depth_ == 3; }
    bool keep(bool good) {
        bad = bad || !good;
        return good;
    }
    // A line that is a bare value, or a rankings that is not a list of
    // rows, is none of this program's.
    bool scalar() {
        if (depth_ == 0 || (inRankings_ && depth_ == 2)) {
            return keep(false);
        }
        return true;
    }
    bool integer(std::int64_t value) {
        if (!scalar()) {
            return false;
        }
        if (!inRow()) {
            return true;
        }
        const auto small = [value] {
            return value >= INT32_MIN && value <= INT32_MAX ? static_cast<std::int32_t>(value)
                                                            : std::int32_t{0};
        };
        if (field_ == "rank") {
            row_.rank = small();
            haveRank_ = true;
        } else if (field_ == "player") {
            row_.player = small();
            havePlayer_ = true;
        } else if (field_ == "value") {
            row_.value = value;
        } else if (field_ == "team") {
            row_.team = small();
        } else if (field_ == "movement") {
            row_.movement = small();
        }
        return true;
    }
};

// A time as this program writes it: UTC, ISO 8601 to the second
// ("2026-12-24T03:04:05Z").
bool isUtcTime(std::string_view time) {
    constexpr std::string_view form = "dddd-dd-ddTdd:dd:ddZ";
    if (time.size() != form.size()) {
        return false;
    }
    for (std::size_t at = 0; at < form.size(); ++at) {
        if (form[at] == 'd' ? time[at] < '0' || time[at] > '9' : time[at] != form[at]) {
            return false;
        }
    }
    const auto field = [time](std::size_t at) {
        return (time[at] - '0') * 10 + time[at + 1] - '0';
    };
    const int month = field(5), day = field(8);
    return month >= 1 && month <= 12 && day >= 1 && day <= 31 && field(11) < 24 && field(14) < 60 &&
           field(17) < 60;
}

// Rows as a run writes them: ranks 1 to the number of rows, each once, and
// each player once.
bool possibleRows(const std::vector<BoardRow>& rows) {
    std::vector<bool> rank(rows.size() + 1, false), player(LastRankedPlayer + 1, false);
    for (const auto& row : rows) {
        if (row.rank < 1 || static_cast<std::size_t>(row.rank) > rows.size() ||
            rank[static_cast<std::size_t>(row.rank)] ||
            player[static_cast<std::size_t>(row.player)]) {
            return false;
        }
        rank[static_cast<std::size_t>(row.rank)] = true;
        player[static_cast<std::size_t>(row.player)] = true;
    }
    return true;
}

} // namespace

std::optional<Night> nightOf(std::string_view line) {
    if (line.size() > LongestNightLine) {
        return std::nullopt;
    }
    NightReader reader;
    const bool parsed = json::sax_parse(LineIterator{line.data()},
                                        LineIterator{line.data() + line.size()}, &reader);
    if (!parsed || reader.bad || !reader.haveTime || !reader.haveRankings ||
        !isUtcTime(reader.night.time) || !possibleRows(reader.night.rows)) {
        return std::nullopt;
    }
    return std::move(reader.night);
}

SiteHistory::SiteHistory() : stories(LastRankedPlayer + 1) {}

void SiteHistory::add(Night night) {
    const auto at = static_cast<std::uint32_t>(times.size());
    times.push_back(night.time);
    NightNews told;
    std::vector<const BoardRow*> before(LastRankedPlayer + 1, nullptr), now = before;
    for (const auto& row : last.rows) {
        before[static_cast<std::size_t>(row.player)] = &row;
    }
    for (const auto& row : night.rows) {
        const auto player = static_cast<std::size_t>(row.player);
        now[player] = &row;
        Story& story = stories[player];
        auto name = std::find(story.names.begin(), story.names.end(), row.name);
        if (name == story.names.end()) {
            name = story.names.insert(story.names.end(), row.name);
        }
        story.points.push_back(
            {at, row.rank, row.value, static_cast<std::uint32_t>(name - story.names.begin())});
        if (at == 0) {
            continue;
        }
        if (before[player] == nullptr) {
            told.joined.push_back({row.player, row.name, row.rank, 0});
        } else if (before[player]->rank != row.rank) {
            told.movers.push_back(
                {row.player, row.name, row.rank, before[player]->rank - row.rank});
        }
    }
    for (const auto& row : last.rows) {
        if (now[static_cast<std::size_t>(row.player)] == nullptr) {
            told.left.push_back({row.player, row.name, row.rank, 0});
        }
    }
    // The largest moves first, up or down; of two alike, the higher rank now.
    std::stable_sort(told.movers.begin(), told.movers.end(), [](const Mover& a, const Mover& b) {
        const auto sizeA = std::abs(static_cast<std::int64_t>(a.places));
        const auto sizeB = std::abs(static_cast<std::int64_t>(b.places));
        return sizeA != sizeB ? sizeA > sizeB : a.rank < b.rank;
    });
    if (told.movers.size() > MostMovers) {
        told.movers.resize(MostMovers);
    }
    news.push_back(std::move(told));
    last = std::move(night);
}

std::vector<PeriodRow> periodBoard(const SiteHistory& history, std::size_t nights) {
    const std::size_t first = nights >= history.times.size() ? 0 : history.times.size() - nights;
    std::vector<PeriodRow> board;
    for (std::size_t player = 0; player < history.stories.size(); ++player) {
        const Story& story = history.stories[player];
        PeriodRow row;
        row.player = static_cast<std::int32_t>(player);
        row.bestRank = std::numeric_limits<std::int32_t>::max();
        row.bestValue = std::numeric_limits<std::int64_t>::min();
        for (auto point = story.points.rbegin();
             point != story.points.rend() && point->night >= first; ++point) {
            if (row.nights++ == 0) {
                row.name = story.names[point->name];
                row.latestRank = point->rank;
                row.latestValue = point->value;
                row.latestTime = history.times[point->night];
            }
            row.bestRank = std::min(row.bestRank, point->rank);
            row.bestValue = std::max(row.bestValue, point->value);
        }
        if (row.nights != 0) {
            board.push_back(std::move(row));
        }
    }
    std::stable_sort(board.begin(), board.end(), [](const PeriodRow& a, const PeriodRow& b) {
        if (a.bestRank != b.bestRank) {
            return a.bestRank < b.bestRank;
        }
        return a.bestValue > b.bestValue;
    });
    return board;
}

} // namespace qm
