#include "gamedata/game_record.h"

#include <algorithm>

namespace qm {

std::int32_t readInt32(const GameRecord& record, std::size_t offset) {
    const auto* b = &record.bytes[offset];
    const std::uint32_t bits =
        static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
        static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    return static_cast<std::int32_t>(bits);
}

void writeInt32(GameRecord& record, std::size_t offset, std::int32_t value) {
    const auto bits = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i) {
        record.bytes[offset + i] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
}

std::string_view shipName(const GameRecord& record) {
    const std::size_t length =
        std::min<std::size_t>(record.bytes[field::shipName], ShipNameCapacity);
    return {reinterpret_cast<const char*>(&record.bytes[field::shipName + 1]), length};
}

void setShipName(GameRecord& record, std::string_view name) {
    const std::size_t length = std::min(name.size(), ShipNameCapacity);
    record.bytes[field::shipName] = static_cast<std::uint8_t>(length);
    std::copy_n(name.begin(), length, reinterpret_cast<char*>(&record.bytes[field::shipName + 1]));
}

} // namespace qm
