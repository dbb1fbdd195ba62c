#include "gamedata/game_record.h"

#include <algorithm>

namespace qm {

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
