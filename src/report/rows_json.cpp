#include "report/rows_json.h"

#include "report/cp437.h"

namespace qm {

namespace {

using nlohmann::json;

json optionalNumber(const std::optional<std::int32_t>& value) {
    return value ? json(*value) : json(nullptr);
}

} // namespace

json rowsJson(const std::vector<ListEntry>& entries, const Baseline& before) {
    json rows = json::array();
    for (const auto& entry : entries) {
        const GameRecord& r = entry.record;
        if (!hasRow(entry)) {
            continue;
        }
        const std::int32_t team = readInt32(r, field::team);
        const auto previous = previousRankOf(before, entry.player);
        rows.push_back(
            {{"rank", entry.rank},
             {"value", readInt32(r, field::rankValue)},
             {"name", utf8FromCp437(shipName(r))},
             {"player", entry.player},
             {"team", team < 0 ? json(nullptr) : json(team)},
             {"types", typeWords(readByte(r, field::isFed) != 0, readByte(r, field::isKlng) != 0)},
             {"previousRank", optionalNumber(previous)},
             {"movement", optionalNumber(movementOf(previous, entry.rank))}});
    }
    return rows;
}

} // namespace qm
