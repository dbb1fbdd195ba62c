#include "report/layout.h"

#include "report/ansi.h"
#include "report/cp437.h"
#include "report/text.h"

namespace qm {

namespace {

constexpr std::uint8_t Blink = 128, Yellow = 14, Cyan = 11, Magenta = 13, Grey = 7;

// Each span's text goes through shown: the report's own bytes, its colour
// sequences and line ends, never do.
template <typename Shown>
std::string joined(const std::vector<Line>& lines, bool colours, Shown shown) {
    std::string text;
    for (const auto& line : lines) {
        for (const auto& span : line) {
            if (colours && span.attribute) {
                text += ansiSequence(*span.attribute);
            }
            shown(text, span.text);
        }
        text += "\r\n";
    }
    return text;
}

void asStored(std::string& text, std::string_view piece) {
    text += piece;
}

bool isControl(char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == '\x7f';
}

} // namespace

bool hasRow(const ListEntry& entry) {
    return readInt32(entry.record, field::exempt) == 0;
}

// The three type tests are made one after the other, so a ship with both
// flags gets "FED" and then "KLNG" (on a line of its own in the bulletin).
std::vector<std::string> typeWords(bool fed, bool klng) {
    std::vector<std::string> words;
    if (fed) {
        words.emplace_back("FED");
    }
    if (!fed && !klng) {
        words.emplace_back("ROM");
    }
    if (klng) {
        words.emplace_back("KLNG");
    }
    return words;
}

std::string nameCell(std::string_view name, std::int32_t player) {
    std::string cell(name);
    cell += " #" + intText(player);
    return padLeft(cell, NameColumnWidth);
}

std::vector<Line> headingLines() {
    return {
        {},
        {{Blink, "-%:%-"}, {Yellow, std::string("  ") + GameName + "  "}, {Blink, "-%:%-"}},
        {},
        {{Cyan, std::string(8, ' ') + BulletinTitle}},
        {},
        {{Magenta, "Rank     Value           Ship/Player Name      Team  Type"}},
        {{Grey, "#**#  #**********#    #*********************#  #**#  #**#"}},
    };
}

// The rows carry no colour of their own: they follow the grey of the last
// heading line.
std::vector<Line> rowLines(const ListEntry& entry) {
    const GameRecord& player = entry.record;
    const std::int32_t team = readInt32(player, field::team);
    // Built in place: an initializer list would copy every piece.
    std::vector<Line> lines(1);
    Line& first = lines.front();
    first.push_back({std::nullopt, padLeft(intText(entry.rank), 4) +
                                       padLeft(intText(readInt32(player, field::rankValue)), 14) +
                                       nameCell(shipName(player), entry.player) +
                                       padLeft(team < 0 ? std::string("NONE") : intText(team), 6)});
    const auto types =
        typeWords(readByte(player, field::isFed) != 0, readByte(player, field::isKlng) != 0);
    first.push_back({std::nullopt, "  " + types.front()});
    if (types.size() == 2) {
        lines.emplace_back().push_back({std::nullopt, "  " + types.back()});
    }
    return lines;
}

std::string ansiText(const std::vector<Line>& lines) {
    return joined(lines, true, asStored);
}

std::string plainText(const std::vector<Line>& lines) {
    return joined(lines, false, asStored);
}

std::string terminalText(const std::vector<Line>& lines, bool colours, bool glyphs) {
    return joined(lines, colours, [glyphs](std::string& text, std::string_view piece) {
        for (const char c : piece) {
            if (glyphs) {
                text += cp437Glyph(static_cast<std::uint8_t>(c));
            } else {
                text += isControl(c) ? ControlShownAs : c;
            }
        }
    });
}

std::string utf8Text(const std::vector<Line>& lines) {
    std::string text;
    for (const auto& line : lines) {
        for (const auto& span : line) {
            text += utf8FromCp437(span.text);
        }
        text += '\n';
    }
    return text;
}

} // namespace qm
