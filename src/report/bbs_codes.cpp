#include "report/bbs_codes.h"

#include "report/ansi.h"

#include <optional>

namespace qm {

namespace {

// The colour a caller sees: the shown foreground (0 to 15), background and
// blink of a span's attribute.
bool operator==(const Rendition& a, const Rendition& b) {
    return a.foreground == b.foreground && a.background == b.background && a.blink == b.blink;
}

// The codes that take the caller's screen from shown (none: whatever the
// BBS left) to wanted.
using Change = std::string (*)(const std::optional<Rendition>& shown, const Rendition& wanted);

char hexDigit(unsigned value) {
    return "0123456789ABCDEF"[value & 15];
}

// A pipe code: | and its number in two digits.
std::string pipeCode(unsigned value) {
    return {'|', static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)};
}

// Ctrl-A letters in PC colour order: black, blue, green, cyan, red, magenta,
// brown, grey. H and I cannot be taken back but by N, which gives grey on
// black, so a change that drops either starts from N.
std::string ctrlAChange(const std::optional<Rendition>& shown, const Rendition& wanted) {
    static constexpr char Letters[] = {'K', 'B', 'G', 'C', 'R', 'M', 'Y', 'W'};
    std::string codes;
    Rendition from = shown.value_or(Rendition{});
    const bool bright = (wanted.foreground & 8) != 0;
    if (!shown || ((from.foreground & 8) != 0 && !bright) || (from.blink && !wanted.blink)) {
        codes += "\x01N";
        from = Rendition{};
    }
    if ((from.foreground & 7) != (wanted.foreground & 7)) {
        codes += {'\x01', Letters[wanted.foreground & 7]};
    }
    if (from.background != wanted.background) {
        codes += {'\x01', ansiColourDigit(wanted.background)};
    }
    if (bright && (from.foreground & 8) == 0) {
        codes += "\x01H";
    }
    if (wanted.blink && !from.blink) {
        codes += "\x01I";
    }
    return codes;
}

std::string pipeChange(const std::optional<Rendition>& shown, const Rendition& wanted) {
    std::string codes;
    if (!shown || shown->foreground != wanted.foreground) {
        codes += pipeCode(wanted.foreground);
    }
    if (!shown || shown->background != wanted.background || shown->blink != wanted.blink) {
        codes += pipeCode(16u + wanted.background + (wanted.blink ? 8u : 0u));
    }
    return codes;
}

std::string pcboardChange(const std::optional<Rendition>&, const Rendition& wanted) {
    return {'@', 'X', hexDigit(wanted.background | (wanted.blink ? 8u : 0u)),
            hexDigit(wanted.foreground)};
}

struct Codes {
    CodeSet set;
    Change change;
};

std::string coded(const std::vector<Line>& lines, const Codes& codes) {
    std::string text;
    std::uint8_t attribute = 7; // the grey the report starts in
    std::optional<Rendition> shown;
    for (const auto& line : lines) {
        // The line's bytes as shown, for the byte that follows each.
        std::string shownLine;
        for (const auto& span : line) {
            shownLine += span.text;
        }
        std::size_t at = 0;
        for (const auto& span : line) {
            attribute = span.attribute.value_or(attribute);
            if (span.text.empty()) {
                continue;
            }
            const Rendition wanted = renditionOf(attribute);
            if (!shown || !(*shown == wanted)) {
                text += codes.change(shown, wanted);
                shown = wanted;
            }
            for (const char c : span.text) {
                ++at;
                const char next = at < shownLine.size() ? shownLine[at] : '\r';
                text += shownInCodes(static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(next),
                                     codes.set);
            }
        }
        text += "\r\n";
    }
    // Back to grey on black, whatever the last line showed.
    text += codes.change(std::nullopt, Rendition{});
    return text;
}

// The control bytes a terminal acts on (NUL, BEL, BS, TAB, LF, VT, FF, CR,
// SO, SI, CAN, SUB, ESC, DEL) rather than showing their CP437 glyph.
bool terminalActsOn(std::uint8_t byte) {
    return byte == 0 || (byte >= 7 && byte <= 15) || byte == 24 || byte == 26 || byte == 27 ||
           byte == 127;
}

// Whether a % before next starts an MCI code of Renegade or ENiGMA½: %
// and a letter, a digit or #.
bool startsMciCode(std::uint8_t next) {
    return (next >= 'A' && next <= 'Z') || (next >= 'a' && next <= 'z') ||
           (next >= '0' && next <= '9') || next == '#';
}

} // namespace

std::string shownInCodes(std::uint8_t byte, std::uint8_t next, CodeSet set) {
    if (set == CodeSet::CtrlA && byte == 1) {
        return CtrlAEscape;
    }
    // Synchronet reads its own Ctrl-A codes, WWIV's Ctrl-C colour codes and
    // @ codes in any of these files; PCBoard's every @ code starts with an
    // @, a pipe code with a |, and Renegade's and ENiGMA½'s MCI codes, read
    // beside pipe codes, with a % and a letter, a digit or # (%CL, %D1,
    // %F#), so the report's own "-%:%-" stays as it is.
    if (terminalActsOn(byte) || byte == 1 || byte == 3) {
        return {ControlCodeAs};
    }
    if (byte == '@' && set != CodeSet::Pipe) {
        return {AtShownAs};
    }
    if (byte == '|' && set == CodeSet::Pipe) {
        return {PipeShownAs};
    }
    if (byte == '%' && set == CodeSet::Pipe && startsMciCode(next)) {
        return {PercentShownAs};
    }
    return {static_cast<char>(byte)};
}

std::string ctrlAText(const std::vector<Line>& lines) {
    return coded(lines, {CodeSet::CtrlA, ctrlAChange});
}

std::string pipeCodeText(const std::vector<Line>& lines) {
    return coded(lines, {CodeSet::Pipe, pipeChange});
}

std::string pcboardText(const std::vector<Line>& lines) {
    return coded(lines, {CodeSet::Pcboard, pcboardChange});
}

std::string utf8AnsiText(const std::vector<Line>& lines) {
    return terminalText(lines, true, true) + "\x1b[0m";
}

} // namespace qm
