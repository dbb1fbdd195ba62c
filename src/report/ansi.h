// PC text attribute bytes as ANSI SGR colour sequences.
#pragma once

#include <cstdint>
#include <string>

namespace qm {

// ESC "[0", then the foreground, background, blink and bright parameters
// that the attribute has, then "m".
std::string ansiSequence(std::uint8_t attribute);

// The SGR digit of a PC colour number 0 to 7.
char ansiColourDigit(std::uint8_t colour);

// Appends one parameter, with a ";" unless the sequence ends in "[" or ";".
void appendSgrParam(std::string& sequence, std::string_view parameter);

} // namespace qm
