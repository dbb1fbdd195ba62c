#include "report/text.h"

#include "gamedata/text_limit.h"

namespace qm {

std::string padLeft(std::string_view text, std::int16_t width) {
    std::string result(text.substr(0, TextLimit));
    if (width > 0 && result.size() < static_cast<std::size_t>(width)) {
        result.insert(0, static_cast<std::size_t>(width) - result.size(), ' ');
    }
    return result;
}

std::string groupedText(std::int64_t value) {
    auto magnitude = static_cast<std::uint64_t>(value);
    if (value < 0) {
        magnitude = 0u - magnitude;
    }
    std::string reversed;
    for (int digits = 0; digits == 0 || magnitude != 0; ++digits) {
        if (digits > 0 && digits % 3 == 0) {
            reversed += ',';
        }
        reversed += static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    }
    if (value < 0) {
        reversed += '-';
    }
    return {reversed.rbegin(), reversed.rend()};
}

std::string intText(std::int32_t value) {
    // The magnitude in unsigned arithmetic, so that the most negative value
    // needs no negation in signed arithmetic.
    std::uint32_t magnitude = static_cast<std::uint32_t>(value);
    if (value < 0) {
        magnitude = 0u - magnitude;
    }
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + magnitude % 10));
        magnitude /= 10;
    } while (magnitude != 0);
    return value < 0 ? "-" + digits : digits;
}

} // namespace qm
