#include "run/history.h"

#include "platform/codes.h"
#include "platform/host.h"
#include "ranking/ranking.h"
#include "report/rows_json.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace qm {

namespace {

// The rank of every row of one of this program's lines, by player number.
std::optional<Baseline> boardOf(const std::string& line) {
    const auto document = nlohmann::json::parse(line, nullptr, false);
    if (!document.is_object() || !document.contains("rankings") ||
        !document["rankings"].is_array()) {
        return std::nullopt;
    }
    Baseline board(LastRankedPlayer + 1);
    for (const auto& row : document["rankings"]) {
        if (!row.is_object() || !row.contains("player") || !row.contains("rank") ||
            !row["player"].is_number_integer() || !row["rank"].is_number_integer()) {
            return std::nullopt;
        }
        const auto player = row["player"].get<std::int64_t>();
        const auto rank = row["rank"].get<std::int64_t>();
        if (player < FirstRankedPlayer || player > LastRankedPlayer || rank < 1 ||
            rank > LastRankedPlayer) {
            return std::nullopt;
        }
        // Each row has a player and a rank of its own: a line with either
        // twice is none this program wrote.
        if (board[static_cast<std::size_t>(player)] ||
            std::find(board.begin(), board.end(), static_cast<std::int32_t>(rank)) != board.end()) {
            return std::nullopt;
        }
        board[static_cast<std::size_t>(player)] = static_cast<std::int32_t>(rank);
    }
    return board;
}

// How every line this program appends begins: its keys are in the order of
// their names, "rankings" first.
constexpr std::string_view LineStart = "{\"rankings\":";

// Whether text could be the start of one of this program's lines (or the
// whole of one): a line cut short or saved without its end still begins so.
bool beginsAsALine(std::string_view text) {
    return text.size() < LineStart.size() ? LineStart.starts_with(text)
                                          : text.starts_with(LineStart);
}

bool blank(std::string_view line) {
    return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

bool control(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && c != '\t' && c != '\n' && c != '\r') || byte == 0x7f;
}

// The last line of text that ends with a line end, without it.
std::string_view lastLineOf(std::string_view text) {
    text.remove_suffix(1);
    const auto at = text.rfind('\n');
    return at == std::string_view::npos ? text : text.substr(at + 1);
}

} // namespace

OpenedHistory openHistory(const std::string& path) {
    OpenedHistory history;
    std::vector<std::byte> end(MostHistoryLine + 1);
    const auto read = platform::host().openHistory(path, end, history.handle);
    checkOperation(read, reportSite::openHistory);
    const std::string tail(reinterpret_cast<const char*>(end.data()), read.bytes);
    if (tail.empty()) {
        return history;
    }
    // A history is text, as JSON is: a file with a NUL or another control
    // byte in its end (a program, a picture, an archive) is none, and the
    // words must not advise an edit of it.
    if (std::any_of(tail.begin(), tail.end(), control)) {
        failLine(reportSite::openHistory, LineFault::Foreign);
    }
    // Every line this program appends ends in LF: a file that does not was
    // cut short or edited, and a line appended to it would join its last;
    // only one whose last line begins as this program's lines do is such a
    // history.
    if (tail.back() != '\n') {
        const auto start = tail.rfind('\n');
        const std::string_view last =
            std::string_view(tail).substr(start == std::string::npos ? 0 : start + 1);
        failLine(reportSite::openHistory,
                 beginsAsALine(last) ? LineFault::NoLineEnd : LineFault::Foreign);
    }
    // The whole last line must lie within what was read.
    const auto start = tail.size() < 2 ? std::string::npos : tail.rfind('\n', tail.size() - 2);
    const std::size_t first = start == std::string::npos ? 0 : start + 1;
    const std::string last = tail.substr(first, tail.size() - 1 - first);
    if (blank(last)) {
        // Blank lines after one of this program's are the sysop's to take
        // off; after anything else the file is no history.
        std::string_view rest = std::string_view(tail).substr(0, first);
        while (!rest.empty() && blank(lastLineOf(rest))) {
            rest.remove_suffix(lastLineOf(rest).size() + 1);
        }
        failLine(reportSite::openHistory, !rest.empty() && boardOf(std::string(lastLineOf(rest)))
                                              ? LineFault::Blank
                                              : LineFault::Foreign);
    }
    if (start != std::string::npos || read.bytes <= MostHistoryLine) {
        history.board = boardOf(last);
    }
    if (!history.board) {
        failLine(reportSite::openHistory, LineFault::Foreign);
    }
    return history;
}

std::string historyLine(const std::string& time, const Weights& weights,
                        const std::vector<ListEntry>& entries, const Baseline& before) {
    const nlohmann::json line = {
        {"time", time},
        {"weights", {{"d", weights.d}, {"e", weights.e}, {"f", weights.f}}},
        {"rankings", rowsJson(entries, before)}};
    return line.dump() + "\n";
}

void appendHistory(const OpenedHistory& history, const std::string& line) {
    checkOperation(platform::host().appendWhole(history.handle, std::as_bytes(std::span(line))),
                   reportSite::appendHistory);
}

std::string utcNow() {
    using namespace std::chrono;
    const auto now = floor<seconds>(system_clock::now());
    const auto day = floor<days>(now);
    const year_month_day date{day};
    const hh_mm_ss time{now - day};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                  static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text;
}

} // namespace qm
