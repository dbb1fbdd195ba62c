/*
 * Turns the text of a line into an integer in two layers. parseWholeInt goes strictly from left to
 * right and reports the 1-based position of the first character it cannot use. parseLeadingInt
 * uses that position to cut the text and reads the part before it again.
 */
#include "weights/number_reading.h"

#include <optional>

namespace qm {

namespace {

constexpr std::uint32_t DecimalMax = 2147483647u;

std::optional<std::uint32_t> digitValue(char c, std::uint32_t base) {
    std::uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
        digit = static_cast<std::uint32_t>(c - '0');
    } else if (base == 16 && c >= 'A' && c <= 'F') {
        digit = static_cast<std::uint32_t>(c - 'A' + 10);
    } else if (base == 16 && c >= 'a' && c <= 'f') {
        digit = static_cast<std::uint32_t>(c - 'a' + 10);
    } else {
        return std::nullopt;
    }
    return digit;
}

WholeInt failAt(std::size_t index) {
    return WholeInt{0, static_cast<std::int16_t>(index + 1)};
}

} // namespace

WholeInt parseWholeInt(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    if (i == text.size()) {
        return failAt(i);
    }
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') {
        negative = text[i] == '-';
        ++i;
        if (i == text.size()) {
            return failAt(i);
        }
    }
    std::uint32_t base = 10;
    if (text[i] == '$') {
        base = 16;
        ++i;
        if (i == text.size()) {
            return failAt(i);
        }
    }
    std::uint32_t value = 0;
    for (; i < text.size(); ++i) {
        const auto digit = digitValue(text[i], base);
        if (!digit) {
            return failAt(i);
        }
        // Hexadecimal may use all 32 bits; decimal stops at 2147483647.
        const bool fits = base == 16 ? value <= 0x0FFFFFFFu : value <= (DecimalMax - *digit) / 10;
        // In decimal 2147483647 passes, since 214748364 is within (2147483647 - 7) / 10, but a
        // last digit of 8 lowers that bound to 214748363 and the reading fails there. The sign is
        // applied later, so -2147483648 fails too.
        if (!fits) {
            return failAt(i);
        }
        value = value * base + *digit;
    }
    // Unsigned negation wraps, so -$80000000 causes no signed overflow.
    if (negative) {
        value = 0u - value;
    }
    return WholeInt{static_cast<std::int32_t>(value), 0};
}

std::int16_t parseLeadingInt(std::string_view text) {
    std::string_view s = text.substr(0, TextLimit);
    WholeInt reading = parseWholeInt(s);
    // "25 apples" fails at position 3, is cut to "25" and reads as 25. "abc" is cut to nothing,
    // fails again and leaves 0.
    if (reading.errorPosition != 0) {
        s = s.substr(0, static_cast<std::size_t>(reading.errorPosition - 1));
        reading = parseWholeInt(s);
    }
    // 70000 becomes 4464, and 40000 becomes -25536.
    return static_cast<std::int16_t>(
        static_cast<std::uint16_t>(static_cast<std::uint32_t>(reading.value)));
}

} // namespace qm
