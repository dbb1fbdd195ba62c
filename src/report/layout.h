// The one layout of the rankings bulletin: its lines as pieces of text, each
// with the PC text attribute it is shown in. rankings.ans renders it with
// ANSI colour sequences, rankings.txt as plain text, and the web page and
// UTF-8 text from it too, so the three can never drift apart.
#pragma once

#include "gamedata/game_record.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

struct Span {
    std::optional<std::uint8_t> attribute; // none: shown as the text before it
    std::string text;                      // bytes as stored (a name is CP437)
};
using Line = std::vector<Span>;

// One entry of the ranked list as the report walk reads it.
struct ListEntry {
    std::int32_t rank = 0;   // 1 for the head, counting exempt entries too
    std::int32_t player = 0; // its record number
    GameRecord record;
};

// Whether an entry of the ranked list has a row: an exempt one has none.
bool hasRow(const ListEntry& entry);

// The Type words of a ship as the bulletin shows them, in order: "FED",
// "ROM" or "KLNG", or "FED" and then "KLNG" for a ship with both flags.
std::vector<std::string> typeWords(bool fed, bool klng);

// The name column of a row: the ship's name and its player number
// ("Bob #2"), right-aligned in NameColumnWidth characters; a longer one
// pushes Team and Type to the right.
inline constexpr std::int16_t NameColumnWidth = 27;
std::string nameCell(std::string_view name, std::int32_t player);

// The game's name and the bulletin's title, as its heading shows them.
inline constexpr char GameName[] = "Drennavar";
inline constexpr char BulletinTitle[] = "Player Rankings";

// The seven heading lines.
std::vector<Line> headingLines();

// The row of a non-exempt entry: one line, or two for a ship with both type
// flags ("  FED", then a line of its own with "  KLNG").
std::vector<Line> rowLines(const ListEntry& entry);

// Each line's texts joined, with the colour sequence of each attribute in
// front of its piece for the coloured report; every line ends in CR LF.
std::string ansiText(const std::vector<Line>& lines);
std::string plainText(const std::vector<Line>& lines);
// The plain text in UTF-8 (each byte as its CP437 glyph), lines ending in LF.
std::string utf8Text(const std::vector<Line>& lines);

// The report for a terminal: ansiText (colours) or plainText, but each byte
// of a piece (a ship name's, chosen by a caller) as its CP437 glyph in UTF-8
// (glyphs), or else with each control byte (0 to 31, 127) shown as
// ControlShownAs, so that no byte of a name moves the cursor, clears the
// screen or breaks a row.
inline constexpr char ControlShownAs = '?';
std::string terminalText(const std::vector<Line>& lines, bool colours, bool glyphs);

} // namespace qm
