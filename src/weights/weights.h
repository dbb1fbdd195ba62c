// The three weights read from "warcond.dat".
#pragma once

#include "failure/sites.h"
#include "platform/known_files.h"

#include <array>
#include <cstdint>
#include <string>

namespace qm {

// The multipliers of assets D, E and F, from lines 2, 3 and 4.
struct Weights {
    std::int16_t d = 0;
    std::int16_t e = 0;
    std::int16_t f = 0;

    friend bool operator==(const Weights&, const Weights&) = default;
};

using platform::WeightsFileName;

// Lines 1 to 4 of the weights file as they were read.
using WeightLines = std::array<std::string, 4>;

// Opens the weights file read only, reads lines 2 to 4 into the weights and
// closes it. A failed open, read or close ends the run. lines, if given,
// gets the text of each line, and onDisk the file's name on the disk
// ("WARCOND.DAT", where the game's directory spells it so).
Weights readWeights(WeightLines* lines = nullptr, std::string* onDisk = nullptr);

} // namespace qm
