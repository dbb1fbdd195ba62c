#include "report/ansi.h"

namespace qm {

char ansiColourDigit(std::uint8_t colour) {
    // PC order (black, blue, green, cyan, red, magenta, brown, grey) in ANSI digits.
    static constexpr char digits[] = {'0', '4', '2', '6', '1', '5', '3', '7'};
    return digits[colour & 7];
}

void appendSgrParam(std::string& sequence, std::string_view parameter) {
    if (!sequence.empty() && sequence.back() != '[' && sequence.back() != ';') {
        sequence += ';';
    }
    sequence += parameter;
}

std::string ansiSequence(std::uint8_t attribute) {
    std::string sequence = "\x1b[0";
    if ((attribute & 0x07) != 0) {
        appendSgrParam(sequence, std::string{'3', ansiColourDigit(attribute & 0x07)});
    }
    if ((attribute & 0x70) != 0) {
        appendSgrParam(
            sequence,
            std::string{'4', ansiColourDigit(static_cast<std::uint8_t>((attribute >> 4) & 0x07))});
    }
    if ((attribute & 0x80) != 0) {
        appendSgrParam(sequence, "5");
    }
    if ((attribute & 0x08) != 0) {
        appendSgrParam(sequence, "1");
    }
    sequence += 'm';
    return sequence;
}

Rendition renditionOf(std::uint8_t attribute) {
    const auto colour = static_cast<std::uint8_t>(attribute & 0x07);
    return Rendition{static_cast<std::uint8_t>((colour == 0 ? 7 : colour) | (attribute & 0x08)),
                     static_cast<std::uint8_t>((attribute >> 4) & 0x07), (attribute & 0x80) != 0};
}

} // namespace qm
