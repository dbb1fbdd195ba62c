// The two text functions that build the report's columns.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qm {

// Right-aligns text in a column of the given width by putting spaces in
// front; a text already as wide or wider comes back unchanged.
std::string padLeft(std::string_view text, std::int16_t width);

// The decimal text of a signed 32-bit value.
std::string intText(std::int32_t value);

// The decimal text with its thousands set apart by commas, for the words a
// sysop reads ("16,362 bytes").
std::string groupedText(std::int64_t value);

} // namespace qm
