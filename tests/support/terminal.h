// A model of an ANSI terminal as a caller's BBS program is: it takes SGR
// sequences and shows text in their rendition. The tests' own reading of
// rankings.ans, independent of how the program writes it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qm::test {

// Colours by ANSI number (0 black, 1 red, ... 7 white), -1 the default.
struct Shown {
    int foreground = -1;
    int background = -1;
    bool blink = false;
    bool bold = false;
    friend bool operator==(const Shown&, const Shown&) = default;
};

// Takes the parameters of one "ESC [ ... m" sequence; a parameter the model
// does not know fails the test.
void takeSgr(Shown& shown, std::string_view parameters);

struct Cell {
    char byte;
    Shown shown;
};

// A whole file as the terminal shows it: the lines (ended by CR LF), each a
// row of characters with the rendition each was written in. An ESC that
// starts no sequence (a byte of a ship name) counts as a character.
std::vector<std::vector<Cell>> screenOf(std::string_view ansi);

} // namespace qm::test
