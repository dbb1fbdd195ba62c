// The bulletin in the colour codes of BBS packages: Ctrl-A codes, pipe codes
// and PCBoard @X codes. Each file shows what rankings.ans shows a caller:
// the same lines, glyphs and colours, blink where the codes have it; a code
// goes only where the colour shown changes, and the file ends in a reset so
// that no colour bleeds into the BBS's next prompt.
#pragma once

#include "report/layout.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qm {

// Synchronet's Ctrl-A codes: Ctrl-A, then K R G Y B M C W (foreground),
// 0 to 7 (background), H (high intensity), I (blink) or N (normal).
std::string ctrlAText(const std::vector<Line>& lines);

// Mystic's pipe codes: |00 to |15 foreground, |16 to |23 background, |24 to
// |31 background with blink.
std::string pipeCodeText(const std::vector<Line>& lines);

// PCBoard's @X codes: @X, then the background with the blink bit and the
// foreground, as two hexadecimal digits.
std::string pcboardText(const std::vector<Line>& lines);

// The ANSI of rankings.ans with each byte of a piece as its CP437 glyph in
// UTF-8, the colour sequences and line ends as they are, and a reset at the
// end.
std::string utf8AnsiText(const std::vector<Line>& lines);

// What a name's byte, followed by next on its line (CR at the line's end),
// is written as in a file of codes: a byte that would start a code, or that
// a terminal acts on rather than shows, is written as a CP437 look-alike, or
// for Ctrl-A as its escape; any other byte as itself.
// A pipe-code file is shown by packages that also expand % codes (Renegade's
// and ENiGMA½'s %CL, %PW, %UN, ...), and any file by one that reads Ctrl-A
// and Ctrl-C codes beside its own (Synchronet).
enum class CodeSet { CtrlA, Pipe, Pcboard };
inline constexpr char PipeShownAs = '\xb3';    // CP437 box line for '|'
inline constexpr char PercentShownAs = '\xab'; // CP437 one half for '%'
inline constexpr char AtShownAs = '\xa6';      // CP437 underlined a for '@'
inline constexpr char ControlCodeAs = '\xfe';  // CP437 square for an acting control
inline constexpr char CtrlAEscape[] = "\x01"
                                      "A"; // Synchronet's own Ctrl-A
std::string shownInCodes(std::uint8_t byte, std::uint8_t next, CodeSet set);

} // namespace qm
