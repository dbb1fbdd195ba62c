// The three weights read from "warcond.dat".
#pragma once

#include "platform/known_files.h"
#include "run/failure.h"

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

// Where the weights file's operations are checked.
namespace weightsSite {
inline constexpr Site open{3, 1};
inline constexpr Site line1{3, 2};
inline constexpr Site line2{3, 3};
inline constexpr Site line3{3, 4};
inline constexpr Site line4{3, 5};
inline constexpr Site close{3, 6};
} // namespace weightsSite

// Lines 1 to 4 of the weights file as they were read.
using WeightLines = std::array<std::string, 4>;

// Opens the weights file read only, reads lines 2 to 4 into the weights and
// closes it. A failed open, read or close ends the run. lines, if given,
// gets the text of each line.
Weights readWeights(WeightLines* lines = nullptr);

} // namespace qm
