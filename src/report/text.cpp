#include "report/text.h"

#include "gamedata/text_limit.h"

#include <array>
#include <charconv>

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
    std::array<char, 12> digits; // "-2147483648" is the longest
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    return {digits.data(), end};
}

} // namespace qm
