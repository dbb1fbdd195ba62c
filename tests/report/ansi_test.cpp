// Attribute bytes become SGR sequences: reset, foreground, background,
// blink, bright, with colour 0 giving no parameter.
#include "report/ansi.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(AnsiSequence, TableOfAttributes) {
    const std::pair<int, const char*> cases[] = {
        {0x00, "\x1b[0m"},           {0x07, "\x1b[0;37m"}, {0x08, "\x1b[0;1m"},
        {0x1F, "\x1b[0;37;44;1m"},   {0x70, "\x1b[0;47m"}, {0x8F, "\x1b[0;37;5;1m"},
        {0xFF, "\x1b[0;37;47;5;1m"}, {128, "\x1b[0;5m"},   {14, "\x1b[0;33;1m"},
        {11, "\x1b[0;36;1m"},        {13, "\x1b[0;35;1m"}, {0x41, "\x1b[0;34;41m"},
        {0x26, "\x1b[0;33;42m"},
    };
    for (const auto& [attribute, sequence] : cases) {
        EXPECT_EQ(ansiSequence(static_cast<std::uint8_t>(attribute)), sequence) << attribute;
    }
}

TEST(AnsiSequence, EveryAttributeGivesAWellFormedSequence) {
    for (int a = 0; a < 256; ++a) {
        const std::string s = ansiSequence(static_cast<std::uint8_t>(a));
        ASSERT_LE(s.size(), 14u) << a;
        ASSERT_EQ(s.substr(0, 3), "\x1b[0") << a;
        ASSERT_EQ(s.back(), 'm') << a;
        // Parameters: each further one follows exactly one ";".
        const std::string params = s.substr(3, s.size() - 4);
        std::size_t count = 0;
        for (std::size_t i = 0; i < params.size(); ++i) {
            if (params[i] == ';') {
                ASSERT_NE(i + 1, params.size()) << a;
                ASSERT_NE(params[i + 1], ';') << a;
                ++count;
            } else {
                ASSERT_TRUE(std::isdigit(static_cast<unsigned char>(params[i]))) << a;
            }
        }
        const int expected =
            ((a & 7) != 0) + ((a & 0x70) != 0) + ((a & 0x80) != 0) + ((a & 8) != 0);
        ASSERT_EQ(static_cast<int>(count), expected) << a;
    }
}

TEST(AnsiColourDigit, PcOrderMapsToAnsiOrder) {
    EXPECT_EQ(std::string({ansiColourDigit(0), ansiColourDigit(1), ansiColourDigit(2),
                           ansiColourDigit(3), ansiColourDigit(4), ansiColourDigit(5),
                           ansiColourDigit(6), ansiColourDigit(7)}),
              "04261537");
}

TEST(AppendSgrParam, SeparatesOnlyWhenNeeded) {
    std::string s = "\x1b[";
    appendSgrParam(s, "0");
    appendSgrParam(s, "5");
    EXPECT_EQ(s, "\x1b[0;5");
    s += ';';
    appendSgrParam(s, "1");
    EXPECT_EQ(s, "\x1b[0;5;1");
}

} // namespace
} // namespace qm
