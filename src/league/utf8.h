// UTF-8 from the wire, checked and drawn in the bulletin's character set.
#pragma once

#include <string>
#include <string_view>

namespace qm::league {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool validUtf8(std::string_view text);

// valid UTF-8 as CP437 bytes for the league's bulletin: each character as
// the byte whose glyph it is, and a control character, or one that CP437
// has no glyph for, as '?', so that no name from another BBS can move a
// caller's cursor or colour.
std::string cp437ForBoard(std::string_view utf8);

} // namespace qm::league
