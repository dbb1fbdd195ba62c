// The bulletin in each BBS package's codes, byte for byte, from the codes'
// published tables: a code only where the colour shown changes, the first
// one whole, H and I taken back only by N, a reset at the end, and a name's
// bytes never a code.
#include "report/bbs_codes.h"
#include "report/html.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

// Bright yellow; then, after an empty piece in grey that shows nothing, the
// same yellow again and bright red blinking on blue; then grey.
const std::vector<Line> Colours = {
    {{0x0E, "A"}},
    {{0x07, ""}, {0x0E, "B"}, {0x9C, "C"}},
    {{0x07, "D"}},
};

// A name's bytes that would be codes, in grey: |, @, Ctrl-A, ESC, % before a
// letter (not before ':' nor at the line's end), Ctrl-C; and a % that ends
// one piece before a letter that starts the next.
const std::vector<Line> Name = {{{0x07, "|@\x01\x1b%CL%:\x03%"}}, {{0x07, "%"}, {0x07, "U"}}};

struct Case {
    const char* what;
    std::string (*render)(const std::vector<Line>&);
    std::string colours, name;
};

const Case Cases[] = {
    {"Ctrl-A", ctrlAText,
     "\x01N\x01Y\x01HA\r\nB\x01R\x01"
     "4\x01IC\r\n\x01ND\r\n\x01N",
     "\x01N|\xa6\x01"
     "A\xfe%CL%:\xfe%\r\n%U\r\n\x01N"},
    {"pipe codes", pipeCodeText, "|14|16A\r\nB|12|25C\r\n|07|16D\r\n|07|16",
     "|07|16\xb3@\xfe\xfe\xab"
     "CL%:\xfe%\r\n\xabU\r\n|07|16"},
    {"@X", pcboardText, "@X0EA\r\nB@X9CC\r\n@X07D\r\n@X07",
     "@X07|\xa6\xfe\xfe%CL%:\xfe%\r\n%U\r\n@X07"},
};

TEST(BbsCodes, ACodeOnlyWhereTheColourChangesAndAResetAtTheEnd) {
    for (const auto& c : Cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.render(Colours), c.colours);
        EXPECT_EQ(c.render(Name), c.name);
    }
}

TEST(BbsCodes, TheUtf8AnsiIsTheAnsiWithGlyphsAndAReset) {
    EXPECT_EQ(utf8AnsiText({{{0x0E, "\x01|"}}, {{0x9C, "\xb3"}}}),
              "\x1b[0;33;1m\xe2\x98\xba|\r\n\x1b[0;31;44;5;1m\xe2\x94\x82\r\n\x1b[0m");
}

TEST(BbsCodes, TheFragmentIsThePagesPreAloneAfterItsTitle) {
    const std::string fragment = htmlFragment(Colours);
    EXPECT_TRUE(fragment.starts_with("<!-- Drennavar Player Rankings -->\n<style>")) << fragment;
    EXPECT_NE(fragment.find("<pre class=\"qmrank\">\n<span class=\"f14 b0\">A</span>\n"),
              std::string::npos)
        << fragment;
    EXPECT_NE(fragment.find("<span class=\"f12 b1 blink\">C</span>"), std::string::npos);
    EXPECT_TRUE(fragment.ends_with("</pre>\n"));
}

} // namespace
} // namespace qm
