// Valuing the player ships and linking them into ranked order inside the
// player file.
#pragma once

#include "gamedata/records.h"
#include "run/failure.h"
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

// Where the ranking's record operations are checked: each step has its own,
// so that the location alone tells which step failed.
namespace rankingSite {
inline constexpr Site ownerMapSectorRead{4, 1};
inline constexpr Site baseValueRead{4, 2};
inline constexpr Site baseValueWrite{4, 3};
inline constexpr Site bonusPlayerRead{4, 4};
inline constexpr Site bonusSectorRead{4, 5};
inline constexpr Site bonusPlayerReread{4, 6};
inline constexpr Site bonusPlayerWrite{4, 7};
inline constexpr Site listPlayerRead{4, 8};
inline constexpr Site listFirstWrite{4, 9};
inline constexpr Site listWalkRead{4, 10};
inline constexpr Site listHeadRead{4, 11};
inline constexpr Site listHeadWrite{4, 12};
inline constexpr Site listPreviousRead{4, 13};
inline constexpr Site listPreviousWrite{4, 14};
inline constexpr Site listBetweenRead{4, 15};
inline constexpr Site listBetweenWrite{4, 16};
inline constexpr Site listLastRead{4, 17};
inline constexpr Site listLastWrite{4, 18};
inline constexpr Site listAppendRead{4, 19};
inline constexpr Site listAppendWrite{4, 20};
} // namespace rankingSite

// Writes every player's value into rankValue of player records 2 to 80, in
// three passes: the sector owner map, the base values, the fighter bonus.
// before, if given, gets records 2 to 80 as the run read them before giving
// each its value, at their places in the file (the board before this run).
void valuePlayers(const OpenGame& game, const Weights& weights,
                  std::vector<std::uint8_t>* before = nullptr);

// Links the valued players into ranked order through nextRanked; the head of
// the list is the first of them, or 0 when no player is ranked.
std::int32_t buildRankedList(const OpenGame& game);

} // namespace qm
