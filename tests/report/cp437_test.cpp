// Every CP437 byte becomes the glyph a PC screen shows for it: no two bytes
// share a glyph, and no control character ever comes out.
#include "report/cp437.h"

#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sstream>

namespace qm {
namespace {

// The code points of a UTF-8 text.
std::vector<char32_t> codePoints(std::string_view text) {
    std::vector<char32_t> points;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        std::uint32_t point = length == 1 ? lead : lead & (0x7Fu >> length);
        for (std::size_t k = 1; k < length; ++k) {
            point = point << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
        }
        points.push_back(static_cast<char32_t>(point));
        i += length;
    }
    return points;
}

TEST(Cp437, EachByteIsOneGlyphOfItsOwnAndNeverAControlCharacter) {
    std::set<char32_t> seen;
    for (int b = 1; b < 256; ++b) {
        const auto points = codePoints(cp437Glyph(static_cast<std::uint8_t>(b)));
        ASSERT_EQ(points.size(), 1u) << b;
        EXPECT_TRUE(points[0] >= 0x20 && (points[0] < 0x7F || points[0] >= 0xA0)) << b;
        EXPECT_TRUE(seen.insert(points[0]).second) << "byte " << b << " shares its glyph";
    }
}

TEST(Cp437, KnownGlyphs) {
    const std::pair<int, char32_t> known[] = {
        {0x00, U' '},      {0x01, U'\u263A'}, {0x0A, U'\u25D9'}, {0x0D, U'\u266A'},
        {0x1A, U'\u2192'}, {0x1B, U'\u2190'}, {'A', U'A'},       {0x7F, U'\u2302'},
        {0x80, U'\u00C7'}, {0x9E, U'\u20A7'}, {0xB0, U'\u2591'}, {0xC9, U'\u2554'},
        {0xDB, U'\u2588'}, {0xE0, U'\u03B1'}, {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
    };
    for (const auto& [byte, glyph] : known) {
        EXPECT_EQ(codePoints(cp437Glyph(static_cast<std::uint8_t>(byte))),
                  std::vector<char32_t>{glyph})
            << byte;
    }
    EXPECT_EQ(utf8FromCp437("\x01 Ace\xDB"), "\u263A Ace\u2588");
}

// Every byte against a table made outside this program (its header says
// how): the glyph is the one the table gives, or one of those it lists.
TEST(Cp437, AllBytesAsATableMadeElsewhereHasThem) {
    std::ifstream data(QMRANK_CP437_TABLE);
    ASSERT_TRUE(data) << "no " << QMRANK_CP437_TABLE;
    std::set<int> bytes;
    std::string line;
    while (std::getline(data, line)) {
        if (line.empty() || line.front() == '#') {
            continue;
        }
        std::istringstream fields(line);
        int byte = -1;
        fields >> std::hex >> byte;
        std::vector<char32_t> allowed;
        for (std::uint32_t point = 0; fields >> std::hex >> point;) {
            allowed.push_back(static_cast<char32_t>(point));
        }
        ASSERT_TRUE(byte >= 0 && byte < 256 && !allowed.empty()) << line;
        EXPECT_TRUE(bytes.insert(byte).second) << "byte " << byte << " twice";
        const auto points = codePoints(cp437Glyph(static_cast<std::uint8_t>(byte)));
        ASSERT_EQ(points.size(), 1u) << line;
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), points[0]), allowed.end())
            << "byte " << line.substr(0, 2) << " shows U+" << std::hex
            << static_cast<std::uint32_t>(points[0]);
    }
    EXPECT_EQ(bytes.size(), 256u);
}

} // namespace
} // namespace qm
