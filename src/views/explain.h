// Why each ship is valued and ranked as it is: the terms of its base value,
// the sectors whose fighters added to it, where it stood before this run,
// and every rule that decided the outcome, in words.
#pragma once

#include "ranking/player_value.h"
#include "report/layout.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm {

struct BonusSector {
    std::int32_t sector = 0;
    std::int32_t owner = 0; // as stored; it counts by its low 8 bits
    std::int32_t fighters = 0;
    std::int32_t added = 0;      // the sector's bonus, modulo 2^32; 0 once the value is -5
    std::int32_t valueAfter = 0; // the running value after this sector
};

// The fields of a player record that its base value is made of, as read.
struct Assets {
    std::int32_t a = 0, b = 0, c = 0, d = 0, e = 0, f = 0, g = 0, fighters = 0;
};

struct PlayerStory {
    std::int32_t player = 0;
    std::string name;      // CP437 bytes, as stored
    std::string shownName; // its name column as its row shows it
    std::int32_t team = 0;
    bool fed = false, klng = false;
    bool empty = false;  // a slot no player holds: its owner field is 0
    bool ranked = false; // in the ranked list
    bool exempt = false;
    std::optional<std::int32_t> rank;         // the rank its row shows; none without a row
    std::int32_t listPlace = 0;               // its place in the list, 0 when not listed
    std::int32_t value = 0;                   // the rankValue this run gives
    std::int32_t previousValue = 0;           // the rankValue the file held before
    std::optional<std::int32_t> previousRank; // where that value would have ranked
    Assets assets;
    BaseTerms base;
    std::vector<BonusSector> bonus; // the sectors whose fighters earned a bonus
    std::int32_t unpaidSectors = 0; // sectors credited to a player who earns none
    std::vector<std::string> reasons;
};

// Begins a reason that is a warning of the weights file, the same for every
// ranked player: the table shows it once above the rows.
inline constexpr char WeightsNote[] = "the weights: ";

struct RunPicture {
    Weights weights;
    std::vector<std::uint8_t> playersBefore, playersAfter, sectors; // file bytes
    std::vector<ListEntry> list; // the ranked list the run built, in order
    std::string weightsFile;     // the weights file's name on the disk
    std::vector<std::string> weightWarnings;
};

// The stories of players 2 to 80: the ranked in list order, then the others
// by number.
std::vector<PlayerStory> explainPlayers(const RunPicture& picture);

} // namespace qm
