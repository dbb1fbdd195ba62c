#include "gamedata/game_record.h"
#include "ranking/player_value.h"
#include "report/cp437.h"
#include "report/text.h"
#include "views/view_output.h"

#include <algorithm>

namespace qm {

namespace {

// A term is held as 32 unsigned bits and shown as the signed number they make: 4294967291 reads as
// -5.
std::string signedTerm(std::uint32_t bits) {
    return groupedText(static_cast<std::int32_t>(bits));
}

// Pads to width columns; a CP437 name shows one glyph a byte.
std::string padRight(const std::string& text, std::size_t columns, std::size_t width) {
    // The caller gives the columns because a UTF-8 glyph may take several bytes. The test keeps
    // the unsigned subtraction from wrapping, and a text that fills its width still gets one
    // space.
    return text + std::string(width > columns ? width - columns : 1, ' ');
}

std::string typesOf(const PlayerStory& s) {
    std::string text;
    for (const auto& word : typeWords(s.fed, s.klng)) {
        text += (text.empty() ? "" : " and ") + word;
    }
    return text;
}

std::string rankText(const std::optional<std::int32_t>& rank) {
    return rank ? std::to_string(*rank) : "-";
}

std::string outcome(const PlayerStory& s) {
    if (s.rank) {
        return "rank " + std::to_string(*s.rank) + " with " + groupedText(s.value);
    }
    if (s.exempt) {
        return "exempt: place " + std::to_string(s.listPlace) + " in the list, value 0, no row";
    }
    return "not ranked";
}

// The terms in s.base are already multiplied and w supplies only the D, E and F labels, so it must
// hold the weights the run used.
std::string breakdown(const PlayerStory& s, const Weights& w) {
    std::string text = "Player " + std::to_string(s.player) + ": " + utf8FromCp437(s.name) +
                       " (team " + (s.team < 0 ? std::string("NONE") : std::to_string(s.team)) +
                       ", " + typesOf(s) + ")\n";
    text += "  " + outcome(s) + "; before this run " + groupedText(s.previousValue) +
            (s.previousRank ? ", rank " + std::to_string(*s.previousRank)
             : s.exempt     ? ", no row"
                            : ", not ranked") +
            "\n";
    if (s.ranked && !s.exempt) {
        const auto line = [&](const std::string& what, std::uint32_t bits) {
            text += "    " + padRight(what, what.size(), 22) + padLeft(signedTerm(bits), 16) + "\n";
        };
        text += "  base value " + groupedText(s.base.sum()) + ":\n";
        line(std::to_string(AssetsABFactor) + " x (A + B)", s.base.assetsAB);
        line(std::to_string(AssetsCGFactor) + " x (C + G)", s.base.assetsCG);
        line(std::to_string(w.d) + " x D", s.base.d);
        line(std::to_string(w.e) + " x E", s.base.e);
        line(std::to_string(w.f) + " x F", s.base.f);
        line("fighters on board", s.base.fighters);
    }
    if (!s.bonus.empty()) {
        text += "  fighter bonus, " + std::to_string(FighterBonusStep) + " per fighter:\n";
        for (const auto& b : s.bonus) {
            // The blank after the singular makes it as wide as "fighters". The line ends in the
            // running value: 100 before and 50 added end in = 150.
            text += "    sector " + padRight(std::to_string(b.sector), 0, 6) +
                    padLeft(groupedText(b.fighters), 14) +
                    (b.fighters == 1 ? " fighter " : " fighters") + "  +" + groupedText(b.added) +
                    " = " + groupedText(b.valueAfter) + "\n";
        }
    }
    // The weights' warnings stay in here, since no table stands above to show them.
    for (const auto& reason : s.reasons) {
        text += "  - " + reason + "\n";
    }
    return text;
}

// Wide enough for the longest name a record holds, and with it the whole
// row within the 80 columns of a terminal.
constexpr std::size_t NameWidth = ShipNameCapacity;
constexpr std::size_t TerminalColumns = 80;

// Columns as a terminal shows them: one a character, however many bytes its
// UTF-8 takes.
std::size_t columnsOf(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// A line wider than a terminal, broken at spaces; each further piece is
// indented by indent, so a note ("  - ...") goes on under its first word. A
// word wider than the room left stays whole.
std::string wrapped(const std::string& line, std::size_t indent) {
    if (columnsOf(line) <= TerminalColumns) {
        return line;
    }
    std::size_t cut = std::string::npos;
    for (std::size_t at = line.find(' ', line.find_first_not_of(' '));
         at != std::string::npos && columnsOf(line.substr(0, at)) <= TerminalColumns;
         at = line.find(' ', at + 1)) {
        cut = at;
    }
    const std::size_t next = cut == std::string::npos ? cut : line.find_first_not_of(' ', cut);
    if (next == std::string::npos) {
        return line;
    }
    return line.substr(0, cut) + "\n" +
           wrapped(std::string(indent, ' ') + line.substr(next), indent);
}

// Every line of the text within a terminal's width.
std::string withinTerminal(const std::string& text) {
    std::string out;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        out += wrapped(line, std::min(line.find_first_not_of(' '), line.size()) + 2);
        if (end < text.size()) {
            out += '\n';
        }
        at = end + 1;
    }
    return out;
}

bool isWeightsNote(const std::string& reason) {
    return reason.starts_with(WeightsNote);
}

// The weights' warnings, once, above the table; each row is followed by its
// player's own notes, one a line. A row of the longest name is 79 columns;
// the value before this run is in the player's own breakdown.
std::string table(const std::vector<PlayerStory>& stories) {
    std::string text;
    for (const auto& s : stories) {
        if (std::any_of(s.reasons.begin(), s.reasons.end(), isWeightsNote)) {
            for (const auto& reason : s.reasons) {
                if (isWeightsNote(reason)) {
                    text += "Warning: " + reason.substr(sizeof WeightsNote - 1) + ".\n";
                }
            }
            text += "\n";
            break;
        }
    }
    text += padLeft("Rank", 4) + padLeft("Player", 8) + "  " + "Ship" +
            std::string(NameWidth - 4, ' ') + padLeft("Value", 15) + padLeft("Was", 5) + "\n";
    for (const auto& s : stories) {
        const std::string name = utf8FromCp437(s.name);
        text += padLeft(rankText(s.rank), 4) + padLeft(std::to_string(s.player), 8) + "  " + name +
                std::string(NameWidth - std::min(s.name.size(), NameWidth), ' ') +
                padLeft(groupedText(s.value), 15) + padLeft(rankText(s.previousRank), 5) + "\n";
        for (const auto& reason : s.reasons) {
            if (!isWeightsNote(reason)) {
                text += "      - " + reason + "\n";
            }
        }
    }
    return text;
}

} // namespace

std::string explanationText(const std::vector<PlayerStory>& stories, const Weights& weights,
                            const std::string& weightsFile) {
    std::string text = "Weights from " + weightsFile + ": D " + std::to_string(weights.d) + ", E " +
                       std::to_string(weights.e) + ", F " + std::to_string(weights.f) + "\n\n";
    return withinTerminal(
        text + (stories.size() == 1 ? breakdown(stories.front(), weights) : table(stories)));
}

} // namespace qm
