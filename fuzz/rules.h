// What a run must give, worked out again from the rules of the game's files
// in the plainest way, without the program's code: the fuzz targets hold the
// program's results against these.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace rules {

using Bytes = std::vector<std::uint8_t>;

struct Weights {
    std::int16_t d = 0, e = 0, f = 0;
};

// Lines 2, 3 and 4 of a weights file: a line ends at CR (LF after it is
// part of the end), counts its first 160 characters, byte 26 ends the file;
// the number a line begins with, in its low 16 bits.
Weights weightsOf(const Bytes& file);

// Every player's rankValue after a complete run (index = player number,
// entries 2 to 80 used), from the players' and sectors' records.
std::vector<std::int32_t> valuesOf(const Bytes& players, const Bytes& sectors,
                                   const Weights& weights);

// The ranked order of the players whose value is not -1: the players with
// -5 split the others into groups, and the list reads the last group, the
// last -5 player, ..., the first -5 player, the first group; each group in
// descending order of value, ties by ascending number.
std::vector<int> rankedOrder(const std::vector<std::int32_t>& values);

// The rows both report files end with, for that order.
std::string reportRows(const Bytes& players, const std::vector<int>& order,
                       const std::vector<std::int32_t>& values);

} // namespace rules
