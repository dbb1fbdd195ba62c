/*
 * Makes text from outside fit for one line of a terminal. visibleText walks the bytes once,
 * copying printable ASCII and whatever UTF-8 printableSequence accepts, and escapes the rest byte
 * by byte. shownArgument builds on it, taking the original back when backslashes were all that
 * changed, and then limits the length.
 */
#include "platform/visible_text.h"

#include <algorithm>
#include <cstdint>

namespace qm::platform {

namespace {

// The length of the valid UTF-8 sequence at the start of text that is no
// C1 control, or 0.
std::size_t printableSequence(std::string_view text) {
    // Reads byte 0 unchecked, so text must not be empty. For E2 82 AC the lead gives 2, then 0x82,
    // then 0x20AC, and the answer is 3.
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[i]); };
    const std::uint8_t lead = byte(0);
    std::size_t length = 0;
    std::uint32_t point = 0;
    // C0 and C1 could only start overlong forms, so leaving them out here spares length 2 the
    // overlong test below.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        point = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        point = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        point = lead & 0x07u;
    } else {
        return 0;
    }
    if (text.size() < length) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0u) != 0x80u) {
            return 0;
        }
        point = point << 6 | (byte(i) & 0x3Fu);
    }
    const bool overlong = (length == 3 && point < 0x800) || (length == 4 && point < 0x10000);
    const bool surrogate = point >= 0xD800 && point <= 0xDFFF;
    // U+0080 to U+009F arrive as the valid pairs C2 80 to C2 9F, so they must be refused by value.
    if (overlong || surrogate || point > 0x10FFFF || point < 0xA0) {
        return 0;
    }
    return length;
}

} // namespace

std::string visibleText(std::string_view text) {
    static constexpr char Hex[] = "0123456789abcdef";
    std::string shown;
    for (std::size_t at = 0; at < text.size();) {
        const auto c = static_cast<std::uint8_t>(text[at]);
        if (c >= 0x20 && c < 0x7F) {
            shown += c == '\\' ? "\\\\" : std::string(1, static_cast<char>(c));
            ++at;
            continue;
        }
        // A refused sequence costs one byte, not its whole length: C2 9B becomes "\xc2\x9b", and
        // reading resumes at the very next byte.
        if (const std::size_t length = c >= 0x80 ? printableSequence(text.substr(at)) : 0) {
            shown += text.substr(at, length);
            at += length;
            continue;
        }
        switch (c) {
        case 0x1B:
            shown += "\\e";
            break;
        case '\n':
            shown += "\\n";
            break;
        case '\r':
            shown += "\\r";
            break;
        case '\t':
            shown += "\\t";
            break;
        default:
            shown += "\\x";
            shown += Hex[c >> 4];
            shown += Hex[c & 0xFu];
        }
        ++at;
    }
    return shown;
}

std::string shownArgument(std::string_view text) {
    std::string shown = visibleText(text);
    // Each escape but a backslash's makes the text longer by more than the
    // one byte a backslash adds.
    const auto backslashes = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\\'));
    // "C:\a" is 4 bytes and shows as 5, which is 4 plus 1 backslash, so it is given back
    // unchanged. A tab beside it would make the sum differ and keep the escapes.
    if (shown.size() == text.size() + backslashes) {
        shown = text;
    }
    if (shown.size() <= MostArgumentShown) {
        return shown;
    }
    std::size_t cut = MostArgumentShown;
    // Not inside a character of UTF-8.
    while (cut > 0 && (static_cast<std::uint8_t>(shown[cut]) & 0xC0u) == 0x80u) {
        --cut;
    }
    // The count is of the bytes given, not of the longer escaped form.
    return shown.substr(0, cut) + "... (" + std::to_string(text.size()) + " bytes)";
}

} // namespace qm::platform
