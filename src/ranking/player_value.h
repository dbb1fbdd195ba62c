// The value arithmetic of one player ship: signed 32-bit, modulo 2^32.
#pragma once

#include "gamedata/game_record.h"
#include "weights/weights.h"

#include <cstdint>

namespace qm {

// The rankValue that the base-value pass writes for a player record.
std::int32_t baseValue(const GameRecord& player, const Weights& weights);

// Whether the player earns the fighter bonus.
bool earnsBonus(const GameRecord& player);

// rankValue after adding the bonus for one sector of the given fighters.
std::int32_t addFighterBonus(std::int32_t rankValue, std::int32_t fighters);

} // namespace qm
