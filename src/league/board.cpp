#include "league/board.h"

#include "league/utf8.h"
#include "report/html.h"
#include "report/text.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <tuple>
#include <variant>

namespace qm::league {

namespace {

// The Type column as wide as its widest word, so that BBS lines up.
constexpr std::int16_t TypeColumnWidth = 6;

std::string padRight(std::string text, std::size_t width) {
    if (text.size() < width) {
        text.append(width - text.size(), ' ');
    }
    return text;
}

} // namespace

std::vector<Row> mergedRows(const Members& members, const State& state) {
    std::vector<Row> rows;
    for (const auto& [bbs, accepted] : state.members) {
        const Member* member = members.find(bbs);
        if (member == nullptr || accepted.round != members.round) {
            continue;
        }
        // Read back as it was accepted, and checked again: a state file
        // changed by hand never puts a row on the board.
        const auto read = readPacket(
            accepted.body + "\nsignature " + base64(accepted.signature) + "\n", PacketKind::Member);
        const auto* packet = std::get_if<ReadPacket>(&read);
        if (packet == nullptr || !verifies(packet->body, packet->signature, member->key) ||
            packet->packet.bbs != bbs || packet->packet.league != members.league) {
            continue;
        }
        for (Row row : packet->packet.rows) {
            row.bbs = bbs;
            rows.push_back(std::move(row));
        }
    }
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        return std::tuple(-static_cast<std::int64_t>(a.value), a.bbs, a.rank) <
               std::tuple(-static_cast<std::int64_t>(b.value), b.bbs, b.rank);
    });
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i].rank = static_cast<std::int32_t>(i + 1);
    }
    return rows;
}

std::vector<Line> boardLines(const std::string& league, const std::vector<Row>& rows) {
    auto lines = headingLines();
    // The game's title line, its colour kept, naming the league instead.
    lines[3].front().text = std::string(8, ' ') + "League " + cp437ForBoard(league);
    lines[5].front().text += "  BBS";
    lines[6].front().text += "  #*************#";
    for (const auto& row : rows) {
        Line first;
        first.push_back({std::nullopt, padLeft(intText(row.rank), 4) +
                                           padLeft(intText(row.value), 14) +
                                           nameCell(cp437ForBoard(row.name), row.player) +
                                           padLeft(row.team ? intText(*row.team) : "NONE", 6)});
        first.push_back({std::nullopt, padRight("  " + row.types.front(), TypeColumnWidth)});
        first.push_back({std::nullopt, "  " + cp437ForBoard(row.bbs)});
        lines.push_back(std::move(first));
        if (row.types.size() == 2) {
            lines.push_back({{std::nullopt, "  " + row.types.back()}});
        }
    }
    return lines;
}

BoardFiles drawBoard(const std::string& league, std::int64_t round, const std::vector<Row>& rows) {
    using nlohmann::json;
    const auto lines = boardLines(league, rows);
    json list = json::array();
    for (const auto& row : rows) {
        list.push_back({{"rank", row.rank},
                        {"bbs", row.bbs},
                        {"player", row.player},
                        {"name", row.name},
                        {"value", row.value},
                        {"team", row.team ? json(*row.team) : json(nullptr)},
                        {"types", row.types}});
    }
    const json document = {{"league", league}, {"round", round}, {"rankings", std::move(list)}};
    return {ansiText(lines), plainText(lines), htmlPage(lines), document.dump(2) + "\n"};
}

} // namespace qm::league
