#include "report/cp437.h"
#include "report/rows_json.h"
#include "views/view_output.h"

#include <nlohmann/json.hpp>

namespace qm {

namespace {

using nlohmann::json;

json typesOf(bool fed, bool klng) {
    return typeWords(fed, klng);
}

json optionalNumber(const std::optional<std::int32_t>& value) {
    return value ? json(*value) : json(nullptr);
}

json teamOf(std::int32_t team) {
    return team < 0 ? json(nullptr) : json(team);
}

json storyJson(const PlayerStory& s) {
    const auto term = [](std::uint32_t bits) { return static_cast<std::int32_t>(bits); };
    json bonus = json::array();
    for (const auto& b : s.bonus) {
        bonus.push_back({{"sector", b.sector},
                         {"owner", b.owner},
                         {"fighters", b.fighters},
                         {"added", b.added},
                         {"valueAfter", b.valueAfter}});
    }
    return {
        {"player", s.player},
        {"name", utf8FromCp437(s.name)},
        {"team", teamOf(s.team)},
        {"types", typesOf(s.fed, s.klng)},
        {"ranked", s.ranked},
        {"exempt", s.exempt},
        {"rank", optionalNumber(s.rank)},
        {"listPlace", s.listPlace == 0 ? json(nullptr) : json(s.listPlace)},
        {"value", s.value},
        {"previousValue", s.previousValue},
        {"previousRank", optionalNumber(s.previousRank)},
        {"movement", s.rank ? optionalNumber(movementOf(s.previousRank, *s.rank)) : json(nullptr)},
        {"base",
         {{"assetsAB", term(s.base.assetsAB)},
          {"assetsCG", term(s.base.assetsCG)},
          {"assetD", term(s.base.d)},
          {"assetE", term(s.base.e)},
          {"assetF", term(s.base.f)},
          {"fighters", term(s.base.fighters)},
          {"sum", s.base.sum()},
          {"wrapped", s.base.exact != s.base.sum()}}},
        {"bonus", bonus},
        {"reasons", s.reasons}};
}

} // namespace

std::string explanationJson(const std::vector<PlayerStory>& stories, const Weights& weights) {
    json players = json::array();
    for (const auto& s : stories) {
        players.push_back(storyJson(s));
    }
    const json document = {{"weights", {{"d", weights.d}, {"e", weights.e}, {"f", weights.f}}},
                           {"players", players}};
    return document.dump(2) + "\n";
}

std::string dryRunJson(const DryRunSummary& summary) {
    const json rows = rowsJson(summary.list, summary.before);
    const json document = {{"status", summary.status},
                           {"message", summary.message},
                           {"changedRecords", summary.changedRecords},
                           {"rankings", rows}};
    return document.dump(2) + "\n";
}

} // namespace qm
