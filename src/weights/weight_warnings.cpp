#include "weights/weight_warnings.h"

#include "weights/number_reading.h"

#include <cstdio>

namespace qm {

namespace {

constexpr char LineFeed = 10;
constexpr std::size_t ShownLimit = 40;

// A line's text as a sysop can read it in a message: control bytes and
// bytes above ASCII escaped, a long text cut.
std::string shown(const std::string& text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size() && i < ShownLimit; ++i) {
        // Where char is signed, a byte from 0x80 up would be negative; as unsigned it compares by
        // its byte value and prints as two hex digits.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            // Room for four characters, such as \xE9, and the closing null.
            char escaped[5];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(c));
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + (text.size() > ShownLimit ? "...\"" : "\"");
}

std::string character(char c) {
    if (c == '\t') {
        return "a tab (only spaces may come before a number)";
    }
    if (c == '\r' || static_cast<unsigned char>(c) < 0x20 ||
        static_cast<unsigned char>(c) >= 0x7F) {
        char escaped[24];
        std::snprintf(escaped, sizeof escaped, "the byte %u",
                      static_cast<unsigned>(static_cast<unsigned char>(c)));
        return escaped;
    }
    return std::string("'") + c + "'";
}

bool onlySpaces(std::string_view text) {
    return text.find_first_not_of(' ') == std::string_view::npos;
}

// Why the line was read as value, or nothing when it says just that.
std::string why(const std::string& line, std::int16_t value) {
    // The same cut as in parseLeadingInt, so both stop at the same character.
    const std::string_view text = std::string_view(line).substr(0, TextLimit);
    const WholeInt whole = parseWholeInt(text);
    if (whole.errorPosition == 0) {
        return whole.value == value
                   ? ""
                   : "only the low 16 bits of " + std::to_string(whole.value) + " are kept";
    }
    const auto stop = static_cast<std::size_t>(whole.errorPosition - 1);
    if (stop >= text.size()) {
        return onlySpaces(text) ? "" : "the number is not complete";
    }
    // Trailing spaces are no reason to warn: "25  " stops at index 2, and the 25 before it is
    // compared.
    if (onlySpaces(text.substr(stop))) {
        const WholeInt before = parseWholeInt(text.substr(0, stop));
        return before.value == value
                   ? ""
                   : "only the low 16 bits of " + std::to_string(before.value) + " are kept";
    }
    const char c = text[stop];
    if (c == ' ' && stop > 0) { // a number, then words after it: "25 apples"
        // "70000 apples" does not return here: 70000 is not the stored 4464, so the reasons below
        // are given.
        const WholeInt before = parseWholeInt(text.substr(0, stop));
        if (before.errorPosition == 0 && before.value == value) {
            return "";
        }
    }
    std::string reason = onlySpaces(text.substr(0, stop)) || stop == 0
                             ? "no number begins it: it starts with " + character(c)
                             : "the number stops at " + character(c);
    // A decimal digit is refused only for size: 2147483648 stops at its last 8.
    if (c >= '0' && c <= '9') {
        reason = "the number stops where it would pass 2,147,483,647";
    }
    // That line was read as 214748364, whose low 16 bits give -13108, so both reasons are told.
    // For "abc" nothing stands before the stop, so this reading fails and no bits are mentioned.
    const WholeInt before = parseWholeInt(text.substr(0, stop));
    if (before.errorPosition == 0 && before.value != value) {
        reason += ", and only the low 16 bits of " + std::to_string(before.value) + " are kept";
    }
    return reason;
}

} // namespace

std::vector<std::string> weightWarnings(const WeightLines& lines, const Weights& weights,
                                        std::string_view file) {
    const std::string name(file);
    std::vector<std::string> warnings;
    const std::int16_t values[] = {weights.d, weights.e, weights.f};
    const char* names[] = {"D", "E", "F"};
    for (std::size_t k = 0; k < lines.size(); ++k) {
        if (lines[k].find(LineFeed) != std::string::npos) {
            warnings.push_back(
                "line " + std::to_string(k + 1) + " of " + name + ", " + shown(lines[k]) +
                ", holds a line end of LF alone, and only CR ends a line: the weights are read "
                "as D " +
                std::to_string(weights.d) + ", E " + std::to_string(weights.e) + ", F " +
                std::to_string(weights.f) + "; save " + name + " with CR LF line ends");
            return warnings;
        }
    }
    for (std::size_t k = 1; k < lines.size(); ++k) {
        // An empty file, or one cut short, has no line k+1: it reads as
        // an empty line, as 0.
        if (onlySpaces(lines[k])) {
            warnings.push_back("line " + std::to_string(k + 1) + " of " + name + " (weight " +
                               names[k - 1] + ") is empty or missing, and is read as 0");
            continue;
        }
        const std::string reason = why(lines[k], values[k - 1]);
        if (!reason.empty()) {
            warnings.push_back("line " + std::to_string(k + 1) + " of " + name + " (weight " +
                               names[k - 1] + "), " + shown(lines[k]) + ", is read as " +
                               std::to_string(values[k - 1]) + ": " + reason);
        }
    }
    return warnings;
}

} // namespace qm
