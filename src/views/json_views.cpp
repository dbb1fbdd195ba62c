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
        {"assets",
         {{"a", s.assets.a},
          {"b", s.assets.b},
          {"c", s.assets.c},
          {"d", s.assets.d},
          {"e", s.assets.e},
          {"f", s.assets.f},
          {"g", s.assets.g},
          {"fighters", s.assets.fighters}}},
        // The terms of the base value, each weight times its assets.
        {"base",
         {{"termAB", term(s.base.assetsAB)},
          {"termCG", term(s.base.assetsCG)},
          {"termD", term(s.base.d)},
          {"termE", term(s.base.e)},
          {"termF", term(s.base.f)},
          {"termFighters", term(s.base.fighters)},
          {"sum", s.base.sum()},
          {"wrapped", s.base.exact != s.base.sum()}}},
        {"bonus", bonus},
        {"reasons", s.reasons}};
}

} // namespace

std::string failureJson(const RunOutcome& outcome, const std::string& words) {
    std::string message = outcome.message;
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
        message.pop_back();
    }
    const json document = {
        {"status", outcome.status},
        {"location", outcome.failure ? json(locationText(outcome.failure->site)) : json(nullptr)},
        {"message", message},
        {"words", words}};
    return document.dump(2) + "\n";
}

std::string explanationJson(const std::vector<PlayerStory>& stories, const Weights& weights,
                            const std::string& weightsFile) {
    json players = json::array();
    for (const auto& s : stories) {
        players.push_back(storyJson(s));
    }
    const json document = {{"weights", {{"d", weights.d}, {"e", weights.e}, {"f", weights.f}}},
                           {"weightsFile", weightsFile},
                           {"players", players}};
    return document.dump(2) + "\n";
}

std::string dryRunJson(const DryRunSummary& summary) {
    const json rows = rowsJson(summary.list, summary.before);
    json document = {{"status", summary.status},
                     {"message", summary.message},
                     {"changedRecords", summary.changedRecords},
                     {"rankings", rows}};
    if (!summary.cannotTell.empty()) {
        document["cannotTell"] = summary.cannotTell;
    }
    return document.dump(2) + "\n";
}

} // namespace qm
