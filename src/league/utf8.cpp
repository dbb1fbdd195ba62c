#include "league/utf8.h"

#include "report/cp437.h"

#include <map>

namespace qm::league {

namespace {

// The length of the character that starts at text[at], or 0 when none does.
std::size_t characterLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const auto lead = byte(0);
    const std::size_t length = lead < 0x80                    ? 1
                               : lead >= 0xc2 && lead <= 0xdf ? 2
                               : lead >= 0xe0 && lead <= 0xef ? 3
                               : lead >= 0xf0 && lead <= 0xf4 ? 4
                                                              : 0;
    if (length == 0 || at + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xc0) != 0x80) {
            return 0;
        }
    }
    if ((lead == 0xe0 && byte(1) < 0xa0) || (lead == 0xed && byte(1) > 0x9f) ||
        (lead == 0xf0 && byte(1) < 0x90) || (lead == 0xf4 && byte(1) > 0x8f)) {
        return 0;
    }
    return length;
}

const std::map<std::string, char, std::less<>>& printableGlyphs() {
    static const auto glyphs = [] {
        std::map<std::string, char, std::less<>> map;
        for (int byte = 0x20; byte < 0x100; ++byte) {
            if (byte != 0x7f) {
                map.emplace(std::string(cp437Glyph(static_cast<std::uint8_t>(byte))),
                            static_cast<char>(byte));
            }
        }
        return map;
    }();
    return glyphs;
}

} // namespace

bool validUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = characterLength(text, at);
        if (length == 0) {
            return false;
        }
        at += length;
    }
    return true;
}

std::string cp437ForBoard(std::string_view utf8) {
    std::string bytes;
    for (std::size_t at = 0; at < utf8.size();) {
        const std::size_t length = characterLength(utf8, at);
        if (length == 0) {
            bytes += '?';
            ++at;
            continue;
        }
        const auto found = printableGlyphs().find(utf8.substr(at, length));
        bytes += found == printableGlyphs().end() ? '?' : found->second;
        at += length;
    }
    return bytes;
}

} // namespace qm::league
