// Valuing the player ships and linking them into ranked order inside the
// player file.
#pragma once

#include "failure/sites.h"
#include "gamedata/records.h"
#include "weights/weights.h"

#include <cstdint>
#include <vector>

namespace qm {

inline constexpr std::int32_t FirstRankedPlayer = 2;
inline constexpr std::int32_t LastRankedPlayer = 80;
inline constexpr std::int32_t SectorCount = 1000;

// Reserved values of rankValue and nextRanked.
inline constexpr std::int32_t NoValue = -1;
inline constexpr std::int32_t OverflowValue = -5;
inline constexpr std::int32_t ListEnd = -1;

// Writes every player's value into rankValue of player records 2 to 80, in
// three passes: the sector owner map, the base values, the fighter bonus.
// before, if given, gets records 2 to 80 as the run read them before giving
// each its value, at their places in the file (the board before this run);
// with keepForBreak, the host keeps each of them too, before its first
// write, for a break to write back.
void valuePlayers(const OpenGame& game, const Weights& weights,
                  std::vector<std::uint8_t>* before = nullptr, bool keepForBreak = false);

// Links the valued players into ranked order through nextRanked; the head of
// the list is the first of them, or 0 when no player is ranked.
std::int32_t buildRankedList(const OpenGame& game);

} // namespace qm
