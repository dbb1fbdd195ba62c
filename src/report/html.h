// The bulletin as a web page: the lines of rankings.ans shown as a caller's
// terminal shows them, in the colours of a VGA text screen, on black.
#pragma once

#include "report/layout.h"

#include <string>
#include <vector>

namespace qm {

// One self-contained HTML5 page in UTF-8: every byte of a name as its CP437
// glyph, every character that means something to HTML escaped.
std::string htmlPage(const std::vector<Line>& lines);

// The same pre and its styles alone, to be inserted into another page's
// layout: no html, head or body; its first line the title as a comment, as
// a web interface that includes fragments takes a page's title from it.
std::string htmlFragment(const std::vector<Line>& lines);

} // namespace qm
