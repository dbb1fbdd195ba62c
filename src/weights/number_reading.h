// The lenient number reading of the weights file.
#pragma once

#include "gamedata/text_limit.h"

#include <cstdint>
#include <string_view>

namespace qm {

struct WholeInt {
    std::int32_t value = 0;
    // 0 when the whole text is one number, else the 1-based position where the
    // reading failed (one past the end when the text ended too early).
    std::int16_t errorPosition = 0;
};

// Reads the whole text as one number: spaces, a sign, then decimal digits or
// "$" and hexadecimal digits.
WholeInt parseWholeInt(std::string_view text);

// Reads the number that the text begins with; 0 when there is none. Only the
// low 16 bits are kept.
std::int16_t parseLeadingInt(std::string_view text);

} // namespace qm
