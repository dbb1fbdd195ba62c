// The value arithmetic of one player ship: signed 32-bit, modulo 2^32.
#pragma once

#include "gamedata/game_record.h"
#include "weights/weights.h"

#include <cstdint>

namespace qm {

// The terms of a ship's base value, each kept modulo 2^32 as the value
// arithmetic keeps it.
struct BaseTerms {
    std::uint32_t assetsAB = 0;        // 4 x (A + B)
    std::uint32_t assetsCG = 0;        // 50 x (C + G)
    std::uint32_t d = 0, e = 0, f = 0; // each weight times its asset
    std::uint32_t fighters = 0;        // the fighters on board
    std::int64_t exact = 0;            // the same sum without wrap-around

    // Their sum modulo 2^32, read as signed.
    std::int32_t sum() const;
};

BaseTerms baseTerms(const GameRecord& player, const Weights& weights);

// The rankValue that the base-value pass writes for a player record.
std::int32_t baseValue(const GameRecord& player, const Weights& weights);

// Whether the player earns the fighter bonus.
bool earnsBonus(const GameRecord& player);

// The player whose fighter bonus a sector's fighters count for, or 0 for
// none. Owner 0 is nobody, and player 1 is never ranked, so neither earns a
// bonus. Only the owner's low 8 bits are kept, as in the game's own one-byte
// table, so owner 258 credits player 2.
std::uint8_t creditedPlayer(std::int32_t owner, std::int32_t fighters);

// The points of the base value for each of assets A and B, and for each of
// assets C and G.
inline constexpr std::uint32_t AssetsABFactor = 4;
inline constexpr std::uint32_t AssetsCGFactor = 50;

// The fighter bonus: this many points for each fighter in a sector.
inline constexpr std::uint32_t FighterBonusStep = 5;

// What one sector of the given fighters adds, modulo 2^32.
std::uint32_t sectorBonus(std::int32_t fighters);

// rankValue after adding the bonus for one sector of the given fighters.
std::int32_t addFighterBonus(std::int32_t rankValue, std::int32_t fighters);

} // namespace qm
