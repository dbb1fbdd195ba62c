/*
 * Turns the merge's state into JSON text and back. stateText and readState share the key names and
 * the format line, so a field added to one must be added to the other. Reading gives a whole State
 * or none. It checks that fields are present and of the right type, but not that numbers are in
 * range or that a stored signature fits its packet.
 */
#include "league/state.h"

#include "league/keys.h"
#include "league/packet.h"

#include <nlohmann/json.hpp>

namespace qm::league {

namespace {

using nlohmann::json;

constexpr char StateFormat[] = "qmrank-league state 1";

} // namespace

std::string stateText(const State& state) {
    json members = json::object();
    for (const auto& [bbs, accepted] : state.members) {
        // The signature is raw bytes, which a JSON string cannot hold, hence base64. The key is
        // left out when empty, and readState gives an empty one back.
        members[bbs] = {{"round", accepted.round},
                        {"sequence", accepted.sequence},
                        {"packet", accepted.body},
                        {"signature", base64(accepted.signature)}};
        if (!accepted.key.empty()) {
            members[bbs]["key"] = accepted.key;
        }
    }
    json pending = json::array();
    for (const auto& packet : state.pending) {
        pending.push_back({{"name", packet.name}, {"box", packet.box}, {"hash", packet.hash}});
    }
    const json document = {{"format", StateFormat},         {"league", state.league},
                           {"members", std::move(members)}, {"pending", std::move(pending)},
                           {"board", state.board},          {"published", state.published}};
    return document.dump(1) + "\n";
}

std::optional<State> readState(std::string_view text, std::string& why) {
    // Set before any check and cleared only at the end, so each return without a state already has
    // its words.
    why = "not a league state file";
    const json document = json::parse(text, nullptr, false);
    // is_object comes first: it is false for text that failed to parse, and value() throws on
    // anything but an object.
    if (!document.is_object() || document.value("format", "") != StateFormat ||
        !document.contains("league") || !document["league"].is_string() ||
        !document.contains("members") || !document["members"].is_object() ||
        !document.contains("pending") || !document["pending"].is_array() ||
        !document.contains("board") || !document["board"].is_number_integer() ||
        !document.contains("published") || !document["published"].is_number_integer()) {
        return std::nullopt;
    }
    State state;
    state.league = document["league"].get<std::string>();
    state.board = document["board"].get<std::int64_t>();
    state.published = document["published"].get<std::int64_t>();
    for (const auto& [bbs, member] : document["members"].items()) {
        if (!member.is_object() || !member.contains("round") ||
            !member["round"].is_number_integer() || !member.contains("sequence") ||
            !member["sequence"].is_number_integer() || !member.contains("packet") ||
            !member["packet"].is_string() || !member.contains("signature") ||
            !member["signature"].is_string()) {
            return std::nullopt;
        }
        const auto signature = fromBase64(member["signature"].get<std::string>(), SignatureSize);
        if (!signature) {
            return std::nullopt;
        }
        // The key may be absent, but value() below would throw if it were there and not a string.
        if (member.contains("key") && !member["key"].is_string()) {
            return std::nullopt;
        }
        // The values are given by position, so their order must follow the fields of the struct:
        // round, sequence, body, signature, key.
        state.members[bbs] = {
            member["round"].get<std::int64_t>(), member["sequence"].get<std::int64_t>(),
            member["packet"].get<std::string>(), *signature, member.value("key", "")};
    }
    // One bad entry refuses the whole state, so no packet still waiting to be moved is silently
    // dropped.
    for (const auto& packet : document["pending"]) {
        if (!packet.is_object() || !packet.contains("name") || !packet["name"].is_string() ||
            !packet.contains("box") || !packet["box"].is_string() || !packet.contains("hash") ||
            !packet["hash"].is_string()) {
            return std::nullopt;
        }
        state.pending.push_back({packet["name"].get<std::string>(),
                                 packet["box"].get<std::string>(),
                                 packet["hash"].get<std::string>()});
    }
    why.clear();
    return state;
}

} // namespace qm::league
