// Attribute bytes become SGR sequences: reset, foreground, background,
// blink, bright, with colour 0 giving no parameter.
#include "report/ansi.h"
#include "terminal.h"

#include <gtest/gtest.h>
#include <string>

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

// A terminal that starts in a rendition of its own and takes one sequence.
test::Shown afterSequence(const std::string& sequence) {
    test::Shown shown{2, 1, true, true}; // whatever came before
    EXPECT_EQ(sequence.substr(0, 2), "\x1b[");
    EXPECT_EQ(sequence.back(), 'm');
    test::takeSgr(shown, std::string_view(sequence).substr(2, sequence.size() - 3));
    return shown;
}

TEST(AnsiSequence, EveryAttributeShowsItsPcColours) {
    // PC colour numbers as ANSI numbers; black stays the terminal's default,
    // so blink alone is not black on black.
    const int ansiOfPc[] = {-1, 4, 2, 6, 1, 5, 3, 7};
    for (int a = 0; a < 256; ++a) {
        const std::string sequence = ansiSequence(static_cast<std::uint8_t>(a));
        EXPECT_LE(sequence.size(), 14u) << a;
        const test::Shown expected{ansiOfPc[a % 8], ansiOfPc[a / 16 % 8], a >= 128, a / 8 % 2 == 1};
        EXPECT_EQ(afterSequence(sequence), expected) << "attribute " << a;
    }
}

// The web page's colours are what the terminal shows after the sequence: its
// default is grey on black, and bold is the bright foreground.
TEST(Rendition, IsWhatTheTerminalShowsAfterTheSequence) {
    const int pcOfAnsi[] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (int a = 0; a < 256; ++a) {
        const test::Shown shown = afterSequence(ansiSequence(static_cast<std::uint8_t>(a)));
        const Rendition rendition = renditionOf(static_cast<std::uint8_t>(a));
        const int foreground = shown.foreground < 0 ? 7 : pcOfAnsi[shown.foreground];
        EXPECT_EQ(rendition.foreground, foreground + (shown.bold ? 8 : 0)) << "attribute " << a;
        EXPECT_EQ(rendition.background, shown.background < 0 ? 0 : pcOfAnsi[shown.background])
            << "attribute " << a;
        EXPECT_EQ(rendition.blink, shown.blink) << "attribute " << a;
    }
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
