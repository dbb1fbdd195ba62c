// The bulletin as a web page: the lines of rankings.ans shown as a caller's
// terminal shows them, in the colours of a VGA text screen, on black.
#pragma once

#include "report/layout.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// One self-contained HTML5 page in UTF-8: every byte of a name as its CP437
// glyph, every character that means something to HTML escaped.
std::string htmlPage(const std::vector<Line>& lines);

// The same pre and its styles alone, to be inserted into another page's
// layout: no html, head or body; its first line the title as a comment, as
// a web interface that includes fragments takes a page's title from it.
std::string htmlFragment(const std::vector<Line>& lines);

// Each character that means something to HTML or XML as its reference.
std::string htmlEscaped(std::string_view text);
// The page's style: the VGA palette as classes f0 to f15 (text) and b0 to
// b7 (background), on black.
std::string pageStyle();
// A piece of CP437 text in the colours of a PC text attribute.
std::string spanHtml(std::uint8_t attribute, std::string_view cp437);

} // namespace qm
