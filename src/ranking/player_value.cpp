#include "ranking/player_value.h"

#include "ranking/ranking.h"

namespace qm {

namespace {

// Sums and products keep their low 32 bits; computing in unsigned arithmetic
// makes that wrap-around defined.
std::uint32_t bitsOf(std::int32_t value) {
    return static_cast<std::uint32_t>(value);
}

std::int32_t field32(const GameRecord& record, std::size_t offset) {
    return readInt32(record, offset);
}

std::int32_t signTested(std::uint32_t bits) {
    const auto value = static_cast<std::int32_t>(bits);
    return value < 0 ? OverflowValue : value;
}

} // namespace

std::int32_t baseValue(const GameRecord& player, const Weights& weights) {
    if (field32(player, field::assetB) < 0 || field32(player, field::owner) == 0) {
        return NoValue;
    }
    if (field32(player, field::exempt) != 0) {
        return 0;
    }
    const std::uint32_t v =
        4u * (bitsOf(field32(player, field::assetA)) + bitsOf(field32(player, field::assetB))) +
        50u * (bitsOf(field32(player, field::assetC)) + bitsOf(field32(player, field::assetG))) +
        bitsOf(weights.d) * bitsOf(field32(player, field::assetD)) +
        bitsOf(weights.e) * bitsOf(field32(player, field::assetE)) +
        bitsOf(weights.f) * bitsOf(field32(player, field::assetF)) +
        bitsOf(field32(player, field::fighters));
    return signTested(v);
}

bool earnsBonus(const GameRecord& player) {
    return readByte(player, field::active) != 0 && field32(player, field::assetB) >= 0 &&
           field32(player, field::exempt) == 0 && field32(player, field::owner) > 0;
}

std::int32_t addFighterBonus(std::int32_t rankValue, std::int32_t fighters) {
    if (rankValue == OverflowValue) {
        return rankValue;
    }
    return signTested(bitsOf(rankValue) + 5u * bitsOf(fighters));
}

} // namespace qm
