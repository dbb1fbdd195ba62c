// PC text attribute bytes as ANSI SGR colour sequences.
#pragma once

#include <cstdint>
#include <string>

namespace qm {

// ESC "[0", then the foreground, background, blink and bright parameters
// that the attribute has, then "m".
std::string ansiSequence(std::uint8_t attribute);

// What a PC colour terminal shows after ansiSequence(attribute). The reset
// gives grey on black, so a foreground of colour 0 shows grey; bright turns
// the foreground into one of the eight bright colours (8 to 15).
struct Rendition {
    std::uint8_t foreground = 7; // PC colour 0 to 15
    std::uint8_t background = 0; // PC colour 0 to 7
    bool blink = false;
};
Rendition renditionOf(std::uint8_t attribute);

// The SGR digit of a PC colour number 0 to 7.
char ansiColourDigit(std::uint8_t colour);

// Appends one parameter, with a ";" unless the sequence ends in "[" or ";".
void appendSgrParam(std::string& sequence, std::string_view parameter);

} // namespace qm
