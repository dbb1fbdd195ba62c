/*
 * Turns packets into signed bytes and back. Writing dumps the fields as one line of JSON and signs
 * exactly those bytes. Reading tests the size, the shape of the signature line, UTF-8, nesting and
 * JSON before it looks at a field, so each step can rely on the ones before it. The helpers give
 * an empty optional for a bad value, which readPacket turns into one Refusal. The signature is
 * decoded here but not verified: a caller must check it against body before believing the packet.
 */
#include "league/packet.h"

#include "league/utf8.h"
#include "ranking/ranking.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <set>

namespace qm::league {

namespace {

using nlohmann::json;

constexpr char MemberFormat[] = "qmrank-league packet 1";
constexpr char BoardFormat[] = "qmrank-league board 1";
// sizeof this counts the closing null as well: 11 for 10 characters. readPacket's arithmetic
// depends on that.
constexpr char SignaturePrefix[] = "signature ";
// The deepest a packet goes: the packet, its rows, a row, its types.
constexpr int DeepestPacket = 4;

const char* formatOf(PacketKind kind) {
    return kind == PacketKind::Member ? MemberFormat : BoardFormat;
}

// Counts open brackets in one pass and builds nothing, so it can run before the parser. A row's
// types in a packet, {"rows":[{"types":["FED"]}]}, give 4, which is the limit. Whether brackets
// match is left to the parser.
int deepestNesting(std::string_view text) {
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped) {
                // The character after a backslash is skipped whatever it is, so \" stays inside
                // the string while the quote in \\" ends it.
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return deepest;
}

// The integer in value if it lies from least to most, both included. The parser stores numbers
// without a minus sign as unsigned and negative ones as signed, hence two branches; 1.0 is a float
// and gives nothing. most must not be negative.
std::optional<std::int64_t> whole(const json& value, std::int64_t least, std::int64_t most) {
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        // Compared as unsigned, so a number above the signed 64-bit range is refused rather than
        // wrapped to a negative one. least is cast only when positive: INT32_MIN cast to unsigned
        // would be huge and refuse every number.
        if (number > static_cast<std::uint64_t>(most) ||
            (least > 0 && number < static_cast<std::uint64_t>(least))) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_integer()) {
        const auto number = value.get<std::int64_t>();
        if (number < least || number > most) {
            return std::nullopt;
        }
        return number;
    }
    return std::nullopt;
}

// Equal size and every key present together mean there is no extra key, as long as the keys listed
// differ.
bool hasKeysExactly(const json& object, std::initializer_list<const char*> keys) {
    if (!object.is_object() || object.size() != keys.size()) {
        return false;
    }
    for (const char* key : keys) {
        if (!object.contains(key)) {
            return false;
        }
    }
    return true;
}

// Counts code points by passing over continuation bytes, those of the form 10xxxxxx: an é of two
// bytes counts once. The text must already be valid UTF-8.
std::size_t characters(std::string_view utf8) {
    std::size_t count = 0;
    for (const char c : utf8) {
        count += (static_cast<unsigned char>(c) & 0xc0) != 0x80 ? 1 : 0;
    }
    return count;
}

bool goodTime(const json& value) {
    if (!value.is_string()) {
        return false;
    }
    const auto& text = value.get_ref<const std::string&>();
    // 2026-12-24T03:04:05Z
    static constexpr char Shape[] = "dddd-dd-ddTdd:dd:ddZ";
    // sizeof includes the closing null, so the text must have 20 characters. With the shape
    // checked first, std::stoi below meets digits only and cannot throw.
    if (text.size() != sizeof Shape - 1) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (Shape[i] == 'd' ? (text[i] < '0' || text[i] > '9') : text[i] != Shape[i]) {
            return false;
        }
    }
    const auto number = [&](std::size_t at, std::size_t digits) {
        return std::stoi(text.substr(at, digits));
    };
    const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    static constexpr int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is tested before it indexes Days. February 29 passes in 2000 and 2024 but not in
    // 2100, and a leap second, :60, is refused.
    return year >= 1970 && month >= 1 && month <= 12 && day >= 1 &&
           day <= Days[month - 1] + (month == 2 && leap ? 1 : 0) && number(11, 2) < 24 &&
           number(14, 2) < 60 && number(17, 2) < 60;
}

std::optional<std::vector<std::string>> typesOf(const json& value) {
    static const std::vector<std::vector<std::string>> allowed = {
        {"FED"}, {"ROM"}, {"KLNG"}, {"FED", "KLNG"}};
    if (!value.is_array()) {
        return std::nullopt;
    }
    std::vector<std::string> types;
    for (const auto& type : value) {
        if (!type.is_string()) {
            return std::nullopt;
        }
        types.push_back(type.get<std::string>());
    }
    // The whole list is compared, so order and repeats count: FED then KLNG passes, while KLNG
    // then FED, FED twice or an empty list do not.
    for (const auto& good : allowed) {
        if (types == good) {
            return types;
        }
    }
    return std::nullopt;
}

std::optional<Row> rowOf(const json& value, PacketKind kind) {
    const bool board = kind == PacketKind::Board;
    // This comes first because the lookups below use [] on a const object, which is undefined for
    // a missing key. A bbs key is required in a board's row and refused in a member's.
    if (!(board ? hasKeysExactly(value, {"rank", "bbs", "player", "name", "value", "team", "types"})
                : hasKeysExactly(value, {"rank", "player", "name", "value", "team", "types"}))) {
        return std::nullopt;
    }
    Row row;
    // A board's ranks may go up to 20000, a member's up to 200.
    const auto rank = whole(value["rank"], 1,
                            board ? static_cast<std::int64_t>(MostRows) * 100
                                  : static_cast<std::int64_t>(MostRows));
    const auto player = whole(value["player"], FirstRankedPlayer, LastRankedPlayer);
    const auto number = whole(value["value"], INT32_MIN, INT32_MAX);
    const auto types = typesOf(value["types"]);
    const json& team = value["team"];
    // -1 stands for a null team. It lies outside what whole can return here, so "no team" stays
    // apart from the empty optional of a bad number.
    const auto teamNumber =
        team.is_null() ? std::optional<std::int64_t>(-1) : whole(team, 0, MostTeam);
    if (!rank || !player || !number || !types || !teamNumber || !value["name"].is_string()) {
        return std::nullopt;
    }
    row.name = value["name"].get<std::string>();
    if (characters(row.name) > MostNameCharacters) {
        return std::nullopt;
    }
    if (board) {
        if (!value["bbs"].is_string() || !goodName(value["bbs"].get_ref<const std::string&>())) {
            return std::nullopt;
        }
        row.bbs = value["bbs"].get<std::string>();
    }
    row.rank = static_cast<std::int32_t>(*rank);
    row.player = static_cast<std::int32_t>(*player);
    row.value = static_cast<std::int32_t>(*number);
    if (*teamNumber >= 0) {
        row.team = static_cast<std::int32_t>(*teamNumber);
    }
    row.types = *types;
    return row;
}

// Gives a packet only if every field and every row is good. The keys are checked before any is
// looked up, and the number of rows before any is read.
std::optional<Packet> packetOf(const json& document, PacketKind kind) {
    if (!hasKeysExactly(document,
                        {"format", "league", "bbs", "round", "sequence", "time", "rows"}) ||
        document["format"] != formatOf(kind) || !document["league"].is_string() ||
        !document["bbs"].is_string() || !document["rows"].is_array() ||
        document["rows"].size() > MostRows * (kind == PacketKind::Board ? 100 : 1) ||
        !goodTime(document["time"])) {
        return std::nullopt;
    }
    Packet packet;
    packet.kind = kind;
    packet.league = document["league"].get<std::string>();
    packet.bbs = document["bbs"].get<std::string>();
    const auto round = whole(document["round"], 1, MostRound);
    const auto sequence = whole(document["sequence"], 1, MostSequence);
    if (!goodName(packet.league) || !goodName(packet.bbs) || !round || !sequence) {
        return std::nullopt;
    }
    packet.round = *round;
    packet.sequence = *sequence;
    packet.time = document["time"].get<std::string>();
    // A member's rows leave bbs empty, so there the player number alone must be unique; in a board
    // the same number may appear once for each BBS. Ranks must rise but may skip: 1, 2, 5 passes,
    // 1, 2, 2 does not.
    std::set<std::pair<std::string, std::int32_t>> players;
    std::int32_t lastRank = 0;
    for (const auto& value : document["rows"]) {
        auto row = rowOf(value, kind);
        // Each row below the one before, each player once.
        if (!row || row->rank <= lastRank || !players.emplace(row->bbs, row->player).second) {
            return std::nullopt;
        }
        lastRank = row->rank;
        packet.rows.push_back(std::move(*row));
    }
    return packet;
}

// The first 12 ASCII letters and digits in lower case, with the rest dropped: "Star Base-9" gives
// "starbase9". Different names can share a slug, so packetName adds a hash.
std::string slug(std::string_view name) {
    std::string text;
    for (const char c : name) {
        if (text.size() < 12 && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) {
            text += c;
        } else if (text.size() < 12 && c >= 'A' && c <= 'Z') {
            text += static_cast<char>(c - 'A' + 'a');
        }
    }
    return text.empty() ? "x" : text;
}

} // namespace

std::string signedPacket(const Packet& packet, const SecretKey& key) {
    json rows = json::array();
    for (const auto& row : packet.rows) {
        json object = {{"rank", row.rank},
                       {"player", row.player},
                       {"name", row.name},
                       {"value", row.value},
                       {"team", row.team ? json(*row.team) : json(nullptr)},
                       {"types", row.types}};
        // Written only for a board, because rowOf refuses a row with any other set of keys. For
        // the same reason a missing team is written as null, not left out.
        if (packet.kind == PacketKind::Board) {
            object["bbs"] = row.bbs;
        }
        rows.push_back(std::move(object));
    }
    const json document = {
        {"format", formatOf(packet.kind)}, {"league", packet.league},     {"bbs", packet.bbs},
        {"round", packet.round},           {"sequence", packet.sequence}, {"time", packet.time},
        {"rows", std::move(rows)}};
    // dump without an indent puts no line break in the text and escapes those inside strings, so
    // the first newline of the file ends the body. It throws on strings that are not UTF-8. The
    // same string is signed and written, so the two cannot differ.
    const std::string body = document.dump();
    return body + "\n" + SignaturePrefix + base64(sign(body, key)) + "\n";
}

std::variant<ReadPacket, Refusal> readPacket(std::string_view bytes, PacketKind kind) {
    if (bytes.size() > (kind == PacketKind::Member ? MostPacketBytes : MostBoardBytes)) {
        return Refusal::TooBig;
    }
    const auto end = bytes.find('\n');
    const std::string_view rest = end == std::string_view::npos ? "" : bytes.substr(end + 1);
    // Cuts off the prefix and the last newline: "signature AB\n" has 13 bytes, and substr(10, 2)
    // leaves "AB". Both tests passing means at least 11 bytes, so the subtraction cannot wrap.
    // Anything after the signature's newline becomes part of the text to decode.
    const std::string_view signatureLine =
        rest.starts_with(SignaturePrefix) && rest.ends_with('\n')
            ? rest.substr(sizeof SignaturePrefix - 1, rest.size() - sizeof SignaturePrefix)
            : "";
    const auto signature = fromBase64(signatureLine, SignatureSize);
    if (end == std::string_view::npos || !signature) {
        return Refusal::Truncated;
    }
    ReadPacket read;
    read.body = std::string(bytes.substr(0, end));
    read.signature = *signature;
    if (!validUtf8(read.body)) {
        return Refusal::NotUtf8;
    }
    if (deepestNesting(read.body) > DeepestPacket) {
        return Refusal::TooDeep;
    }
    // With false as the third argument a syntax error gives a discarded value instead of an
    // exception.
    const json document = json::parse(read.body, nullptr, false);
    if (document.is_discarded()) {
        return Refusal::NotJson;
    }
    auto packet = packetOf(document, kind);
    if (!packet) {
        return Refusal::OutOfRange;
    }
    read.packet = std::move(*packet);
    return read;
}

// The sequence is padded to 16 digits, the width of MostSequence, so one BBS's names sort in the
// order of their numbers: 42 becomes 0000000000000042. The tab in the hashed text keeps the pair
// "ab", "c" apart from "a", "bc".
std::string packetName(const Packet& packet) {
    char sequence[24];
    std::snprintf(sequence, sizeof sequence, "%016lld", static_cast<long long>(packet.sequence));
    const char* prefix = packet.kind == PacketKind::Member ? "qmlp-" : "qmlb-";
    const char* suffix = packet.kind == PacketKind::Member ? ".qmlp" : ".qmlb";
    return prefix + slug(packet.league) + "-" + slug(packet.bbs) + "-" +
           shortHash(packet.league + "\t" + packet.bbs) + "-" + sequence + suffix;
}

// Capitals are refused, since slug lowers them. An empty name passes.
bool packetNameBytes(std::string_view name) {
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    });
}

// Looks at the two ends only; what stands between them is not checked.
bool looksLikePacketName(std::string_view name, PacketKind kind) {
    return name.starts_with(kind == PacketKind::Member ? "qmlp-" : "qmlb-") &&
           name.ends_with(kind == PacketKind::Member ? ".qmlp" : ".qmlb");
}

} // namespace qm::league
