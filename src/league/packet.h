// A league packet: one BBS's board of one night (or the hub's merged board
// of the whole league), as JSON on one line, then a line with the Ed25519
// signature over that line's exact bytes:
//
//   {"format":"qmrank-league packet 1","league":...,"rows":[...]}
//   signature BASE64
//
// A packet is read as the hub reads anything from the wire: every limit is
// checked before anything in it is believed.
#pragma once

#include "league/keys.h"
#include "league/refusals.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qm::league {

inline constexpr std::size_t MostPacketBytes = 64 * 1024;
// The hub's board holds every member's rows.
inline constexpr std::size_t MostBoardBytes = 100 * MostPacketBytes;
inline constexpr std::size_t MostRows = 200;
inline constexpr std::size_t MostNameCharacters = 45; // the game's name field
// The widest team number the board's Team column holds.
inline constexpr std::int64_t MostTeam = 99999;
inline constexpr std::int64_t MostRound = 2147483647;
inline constexpr std::int64_t MostSequence = 9007199254740991; // exact in any JSON reader

// A member's packet of its own board, or the hub's of the whole league.
enum class PacketKind { Member, Board };

struct Row {
    std::int32_t rank = 0;
    std::int32_t player = 0;
    std::string name; // UTF-8
    std::int32_t value = 0;
    std::optional<std::int32_t> team; // none: no team
    std::vector<std::string> types;   // "FED", "ROM", "KLNG"; FED then KLNG for both
    std::string bbs;                  // in the hub's board: the row's BBS
};

struct Packet {
    PacketKind kind = PacketKind::Member;
    std::string league;
    std::string bbs; // the member, or the hub
    std::int64_t round = 1;
    std::int64_t sequence = 1;
    std::string time; // UTC, ISO 8601
    std::vector<Row> rows;
};

// The packet's line, signed: the whole file.
std::string signedPacket(const Packet& packet, const SecretKey& key);

// A file's bytes as a packet of kind whose signature is not yet checked:
// its fields, and the line and signature to check; or why it is refused.
struct ReadPacket {
    Packet packet;
    std::string body;      // the signed line
    std::string signature; // SignatureSize bytes
};
std::variant<ReadPacket, Refusal> readPacket(std::string_view bytes, PacketKind kind);

// The file name of a packet: never the same for two leagues, two BBSes or
// two sequence numbers, and only letters, digits, '-' and '.'.
std::string packetName(const Packet& packet);
// Whether a name is one a packet of kind may have.
bool looksLikePacketName(std::string_view name, PacketKind kind);
// Whether a name holds only the bytes packetName gives.
bool packetNameBytes(std::string_view name);

} // namespace qm::league
