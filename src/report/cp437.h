// Ship names are stored as CP437 bytes, the character set of a PC text
// screen. For UTF-8 text (the explanations, JSON, the web page) every byte
// becomes the glyph a PC screen shows for it, control bytes included, so no
// raw control byte ever reaches a terminal or a page.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qm {

// The glyph of one CP437 byte, as UTF-8 (byte 0 is a blank, as on screen).
std::string_view cp437Glyph(std::uint8_t byte);

std::string utf8FromCp437(std::string_view bytes);

} // namespace qm
