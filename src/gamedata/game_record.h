// The 202-byte record shared by the player, sector and port files, held as
// its file bytes so that every byte the program does not interpret travels
// unchanged. Integers are little-endian two's complement.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qm {

inline constexpr std::size_t RecordSize = 202;

struct GameRecord {
    std::array<std::uint8_t, RecordSize> bytes{};
};

// Byte offsets of the fields the program interprets.
namespace field {
inline constexpr std::size_t active = 0;
inline constexpr std::size_t shipName = 42; // length byte, then the characters
inline constexpr std::size_t exempt = 88;
inline constexpr std::size_t assetA = 96;
inline constexpr std::size_t assetB = 104;
inline constexpr std::size_t assetC = 108;
inline constexpr std::size_t assetD = 112;
inline constexpr std::size_t assetE = 116;
inline constexpr std::size_t assetF = 120;
inline constexpr std::size_t fighters = 124;
inline constexpr std::size_t team = 132;
inline constexpr std::size_t owner = 136;
inline constexpr std::size_t nextRanked = 148;
inline constexpr std::size_t rankValue = 152;
inline constexpr std::size_t assetG = 156;
inline constexpr std::size_t isFed = 200;
inline constexpr std::size_t isKlng = 201;
} // namespace field

// The name field ends where the exempt field begins.
inline constexpr std::size_t ShipNameCapacity = field::exempt - field::shipName - 1;

// Defined here, as every record operation of a run reads or writes one.
inline std::int32_t readInt32(const GameRecord& record, std::size_t offset) {
    const auto* b = &record.bytes[offset];
    const std::uint32_t bits =
        static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
        static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    return static_cast<std::int32_t>(bits);
}

inline void writeInt32(GameRecord& record, std::size_t offset, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i) {
        record.bytes[offset + i] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
}

inline std::uint8_t readByte(const GameRecord& record, std::size_t offset) {
    return record.bytes[offset];
}

// The stored name. A length byte above the field's 45 characters would carry
// the name into the binary fields after it, so the name is cut at 45.
std::string_view shipName(const GameRecord& record);

// Stores a name of at most 45 characters (longer ones are cut).
void setShipName(GameRecord& record, std::string_view name);

} // namespace qm
