#include "report/html.h"

#include "report/ansi.h"
#include "report/cp437.h"

namespace qm {

namespace {

// The 16 colours of a VGA text screen, in PC order.
constexpr const char* Palette[16] = {
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff",
};

std::string escaped(std::string_view text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// Blink fades gently rather than flashing, and not at all for a reader who
// asked for less motion. scope selects the bulletin's pre: "pre" on a page
// of its own, "pre.qmrank" in a fragment, whose rules and animation must
// touch nothing of the layout around it.
std::string styleSheet(const std::string& scope, const std::string& animation) {
    // On a screen narrower than the table (a phone) the table scrolls in
    // its own box, its columns as they are, and no browser enlarges a piece
    // of its text.
    std::string css = scope + "{margin:0;padding:1em;overflow-x:auto;color:#aaaaaa;background:#000;"
                              "font:16px/1.25 \"DejaVu Sans Mono\",Consolas,\"Courier New\","
                              "monospace}";
    const std::string inside = scope == "pre" ? "" : scope + " ";
    for (int colour = 0; colour < 16; ++colour) {
        css += inside + ".f" + std::to_string(colour) + "{color:" + Palette[colour] + "}";
    }
    for (int colour = 0; colour < 8; ++colour) {
        css += inside + ".b" + std::to_string(colour) + "{background:" + Palette[colour] + "}";
    }
    css += inside + ".blink{animation:" + animation +
           " 1.2s ease-in-out infinite alternate}"
           "@keyframes " +
           animation +
           "{from{opacity:1}to{opacity:.3}}"
           "@media (prefers-reduced-motion:reduce){" +
           inside + ".blink{animation:none}}";
    return css;
}

// The lines as spans of colour, one line of text each.
std::string preText(const std::vector<Line>& lines) {
    std::string body;
    std::uint8_t attribute = 7; // a terminal's grey before the first colour
    for (const auto& line : lines) {
        for (const auto& span : line) {
            attribute = span.attribute.value_or(attribute);
            if (span.text.empty()) {
                continue;
            }
            body += spanHtml(attribute, span.text);
        }
        body += '\n';
    }
    return body;
}

std::string title() {
    return std::string(GameName) + " " + BulletinTitle;
}

} // namespace

std::string htmlEscaped(std::string_view text) {
    return escaped(text);
}

std::string pageStyle() {
    return "html,body{margin:0;background:#000}"
           "html{-webkit-text-size-adjust:100%;text-size-adjust:100%}" +
           styleSheet("pre", "blink");
}

std::string spanHtml(std::uint8_t attribute, std::string_view cp437) {
    const Rendition shown = renditionOf(attribute);
    return "<span class=\"f" + std::to_string(shown.foreground) + " b" +
           std::to_string(shown.background) + (shown.blink ? " blink" : "") + "\">" +
           escaped(utf8FromCp437(cp437)) + "</span>";
}

std::string htmlPage(const std::vector<Line>& lines) {
    return "<!DOCTYPE html>\n"
           "<html lang=\"en\">\n"
           "<head>\n"
           "<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<title>" +
           escaped(title()) +
           "</title>\n"
           "<style>" +
           pageStyle() +
           "</style>\n"
           "</head>\n"
           "<body><pre>\n" +
           preText(lines) + "</pre></body>\n</html>\n";
}

// The title is the game's and the bulletin's own words, which hold no "--".
std::string htmlFragment(const std::vector<Line>& lines) {
    return "<!-- " + title() + " -->\n<style>" + styleSheet("pre.qmrank", "qmrank-blink") +
           "</style>\n<pre class=\"qmrank\">\n" + preText(lines) + "</pre>\n";
}

} // namespace qm
