// A name from another program shown as text: nothing in it reaches a
// terminal as a control, and a name that is plain text stays as it is.
#include "platform/visible_text.h"

#include <gtest/gtest.h>

namespace qm::platform {
namespace {

TEST(VisibleText, EachControlAndInvalidByteIsShownAsTextAndTheRestStays) {
    struct Case {
        std::string_view text, shown;
    };
    using namespace std::string_view_literals;
    const Case cases[] = {
        {"dosemu.bin", "dosemu.bin"},
        {"", ""},
        {"\x1b]0;pwn\a\nqmrank: ok", "\\e]0;pwn\\x07\\nqmrank: ok"},
        {"a\rb\tc", "a\\rb\\tc"},
        {"nul\0x"sv, "nul\\x00x"},
        {"del\x7f", "del\\x7f"},
        {"back\\x07", "back\\\\x07"}, // no forged escape
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x9a\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x9a\x80"},
        {"\xc2\x9b"
         "31m",
         "\\xc2\\x9b31m"},                            // C1 CSI, in UTF-8
        {"\xc2\xa0", "\xc2\xa0"},                     // the first character past C1
        {"cut\xe2\x82", "cut\\xe2\\x82"},             // a sequence cut short
        {"\xc0\xaf", "\\xc0\\xaf"},                   // overlong
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},          // a surrogate
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"}, // past U+10FFFF
        {"\x9b", "\\x9b"},                            // a lone continuation byte
        {"\xe9t\xe9", "\\xe9t\\xe9"},                 // Latin-1, not UTF-8
    };
    for (const auto& c : cases) {
        EXPECT_EQ(visibleText(c.text), c.shown) << c.shown;
    }
}

// An argument echoed in a message: as given where nothing needs escaping
// (a Windows path keeps its backslashes), all of it escaped where anything
// does, and a long one cut, not inside a character, with its length.
TEST(VisibleText, AnArgumentIsShownEscapedAndCutWhenLong) {
    struct Case {
        std::string text, shown;
    };
    const std::string euros(300, 'x');
    const Case cases[] = {
        {"web/rankings.html", "web/rankings.html"},
        {"C:\\bbs\\h.jsonl", "C:\\bbs\\h.jsonl"},
        {"\x1b[2J\\", "\\e[2J\\\\"},
        {"", ""},
        {std::string(200, 'a'), std::string(200, 'a')},
        {std::string(102400, 'a'), std::string(200, 'a') + "... (102400 bytes)"},
        {std::string(199, 'a') + "\xe2\x82\xac" + euros,
         std::string(199, 'a') + "... (" + std::to_string(202 + euros.size()) + " bytes)"},
        {std::string(150, 'a') + "\x1b" + std::string(100, 'b'),
         std::string(150, 'a') + "\\e" + std::string(48, 'b') + "... (251 bytes)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shownArgument(c.text), c.shown) << c.shown.substr(0, 40);
    }
}

} // namespace
} // namespace qm::platform
