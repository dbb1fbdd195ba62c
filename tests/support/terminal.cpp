/*
 * Plays the part of a terminal, turning ANSI text into lines of cells that each carry the colours
 * and attributes in force. screenOf walks the bytes and hands each escape sequence to takeSgr,
 * which updates one state that lasts across line ends until a reset.
 */
#include "terminal.h"

#include <gtest/gtest.h>

namespace qm::test {

void takeSgr(Shown& shown, std::string_view parameters) {
    std::string list(parameters);
    // The added ';' ends the last parameter like the others. "1;33" sets bold and foreground 3; an
    // empty list becomes one empty parameter, read as 0, a reset.
    list += ';';
    for (std::size_t at = 0, end; (end = list.find(';', at)) != std::string::npos; at = end + 1) {
        const int p = end == at ? 0 : std::stoi(list.substr(at, end - at));
        if (p == 0) {
            shown = Shown{};
        } else if (p == 1) {
            shown.bold = true;
        } else if (p == 5) {
            shown.blink = true;
        } else if (p >= 30 && p <= 37) {
            shown.foreground = p - 30;
        } else if (p >= 40 && p <= 47) {
            shown.background = p - 40;
        } else {
            ADD_FAILURE() << "SGR parameter " << p << " in " << parameters;
        }
    }
}

std::vector<std::vector<Cell>> screenOf(std::string_view ansi) {
    std::vector<std::vector<Cell>> lines(1);
    Shown shown;
    for (std::size_t at = 0; at < ansi.size(); ++at) {
        if (ansi.substr(at, 2) == "\x1b[") {
            const std::size_t end = ansi.find('m', at);
            EXPECT_NE(end, std::string_view::npos);
            takeSgr(shown, ansi.substr(at + 2, end - at - 2));
            at = end;
        } else if (ansi.substr(at, 2) == "\r\n") {
            lines.emplace_back();
            ++at;
        } else {
            lines.back().push_back(Cell{ansi[at], shown});
        }
    }
    // The final CR LF has opened one more line, which must be empty and is dropped.
    EXPECT_TRUE(lines.back().empty()) << "the last line has no CR LF";
    lines.pop_back();
    return lines;
}

} // namespace qm::test
