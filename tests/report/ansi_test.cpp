// Attribute bytes become SGR sequences: reset, foreground, background,
// blink, bright, with colour 0 giving no parameter.
#include "report/ansi.h"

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

// What an ANSI terminal shows after a sequence: its colours by name, and
// whether text blinks and is bold (bright).
struct Shown {
    std::string foreground = "default";
    std::string background = "default";
    bool blink = false;
    bool bold = false;
    friend bool operator==(const Shown&, const Shown&) = default;
};

std::ostream& operator<<(std::ostream& out, const Shown& s) {
    return out << s.foreground << " on " << s.background << (s.blink ? ", blinking" : "")
               << (s.bold ? ", bold" : "");
}

const char* const AnsiColours[] = {"black", "red",     "green", "yellow",
                                   "blue",  "magenta", "cyan",  "white"};

// A terminal that starts in a rendition of its own and takes one sequence.
Shown afterSequence(const std::string& sequence) {
    Shown shown{"green", "red", true, true}; // whatever came before
    EXPECT_EQ(sequence.substr(0, 2), "\x1b[");
    EXPECT_EQ(sequence.back(), 'm');
    std::string parameters = sequence.substr(2, sequence.size() - 3) + ";";
    for (std::size_t at = 0, end; (end = parameters.find(';', at)) != std::string::npos;
         at = end + 1) {
        const int p = std::stoi(parameters.substr(at, end - at));
        if (p == 0) {
            shown = Shown{};
        } else if (p == 1) {
            shown.bold = true;
        } else if (p == 5) {
            shown.blink = true;
        } else if (p >= 30 && p <= 37) {
            shown.foreground = AnsiColours[p - 30];
        } else if (p >= 40 && p <= 47) {
            shown.background = AnsiColours[p - 40];
        } else {
            ADD_FAILURE() << "parameter " << p << " in " << sequence.substr(1);
        }
    }
    return shown;
}

TEST(AnsiSequence, EveryAttributeShowsItsPcColours) {
    // The PC text screen's colours as an ANSI terminal names them; black
    // stays the terminal's default, so blink alone is not black on black.
    const char* const pcColours[] = {"default", "blue",    "green",  "cyan",
                                     "red",     "magenta", "yellow", "white"};
    for (int a = 0; a < 256; ++a) {
        const std::string sequence = ansiSequence(static_cast<std::uint8_t>(a));
        EXPECT_LE(sequence.size(), 14u) << a;
        const Shown expected{pcColours[a % 8], pcColours[a / 16 % 8], a >= 128, a / 8 % 2 == 1};
        EXPECT_EQ(afterSequence(sequence), expected) << "attribute " << a;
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
