// A name another program chose (a process's name), shown on a terminal or
// in a view: every byte that could move the cursor, ring, end the line or
// start an escape sequence is shown as text instead.
#pragma once

#include <string>
#include <string_view>

namespace qm::platform {

// text with each control byte (below 0x20, and 0x7F), each C1 control
// character (U+0080 to U+009F) and each byte that is no part of valid UTF-8
// written as an escape ("\e", "\n", "\r", "\t", else "\x07"), and a
// backslash as "\\", so that no escape shown can be forged.
std::string visibleText(std::string_view text);

// The most bytes of an argument shown in a message.
inline constexpr std::size_t MostArgumentShown = 200;

// An argument as given (a FILE, a PLAYER, an unknown option), for a
// message on standard error: as it is where it holds nothing to escape, so
// that a Windows path keeps its backslashes, else as visibleText shows it;
// past MostArgumentShown bytes cut, with "..." and its length in bytes.
std::string shownArgument(std::string_view text);

} // namespace qm::platform
