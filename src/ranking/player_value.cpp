#include "ranking/player_value.h"

#include "ranking/ranking.h"

namespace qm {

namespace {

// Sums and products keep their low 32 bits; computing in unsigned arithmetic
// makes that wrap-around defined.
std::uint32_t bitsOf(std::int32_t value) {
    return static_cast<std::uint32_t>(value);
}

std::int32_t signTested(std::uint32_t bits) {
    const auto value = static_cast<std::int32_t>(bits);
    return value < 0 ? OverflowValue : value;
}

} // namespace

std::int32_t BaseTerms::sum() const {
    return static_cast<std::int32_t>(assetsAB + assetsCG + d + e + f + fighters);
}

BaseTerms baseTerms(const GameRecord& player, const Weights& weights) {
    const auto get = [&](std::size_t offset) { return readInt32(player, offset); };
    BaseTerms terms;
    terms.assetsAB = AssetsABFactor * (bitsOf(get(field::assetA)) + bitsOf(get(field::assetB)));
    terms.assetsCG = AssetsCGFactor * (bitsOf(get(field::assetC)) + bitsOf(get(field::assetG)));
    terms.d = bitsOf(weights.d) * bitsOf(get(field::assetD));
    terms.e = bitsOf(weights.e) * bitsOf(get(field::assetE));
    terms.f = bitsOf(weights.f) * bitsOf(get(field::assetF));
    terms.fighters = bitsOf(get(field::fighters));
    const auto wide = [&](std::size_t offset) { return std::int64_t{get(offset)}; };
    terms.exact = AssetsABFactor * (wide(field::assetA) + wide(field::assetB)) +
                  AssetsCGFactor * (wide(field::assetC) + wide(field::assetG)) +
                  weights.d * wide(field::assetD) + weights.e * wide(field::assetE) +
                  weights.f * wide(field::assetF) + wide(field::fighters);
    return terms;
}

std::int32_t baseValue(const GameRecord& player, const Weights& weights) {
    if (readInt32(player, field::assetB) < 0 || readInt32(player, field::owner) == 0) {
        return NoValue;
    }
    if (readInt32(player, field::exempt) != 0) {
        return 0;
    }
    return signTested(static_cast<std::uint32_t>(baseTerms(player, weights).sum()));
}

bool earnsBonus(const GameRecord& player) {
    return readByte(player, field::active) != 0 && readInt32(player, field::assetB) >= 0 &&
           readInt32(player, field::exempt) == 0 && readInt32(player, field::owner) > 0;
}

std::uint8_t creditedPlayer(std::int32_t owner, std::int32_t fighters) {
    return owner > 1 && fighters > 0 ? static_cast<std::uint8_t>(owner) : std::uint8_t{0};
}

std::uint32_t sectorBonus(std::int32_t fighters) {
    return FighterBonusStep * bitsOf(fighters);
}

std::int32_t addFighterBonus(std::int32_t rankValue, std::int32_t fighters) {
    if (rankValue == OverflowValue) {
        return rankValue;
    }
    return signTested(bitsOf(rankValue) + sectorBonus(fighters));
}

} // namespace qm
