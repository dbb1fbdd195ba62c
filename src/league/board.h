// The league's board: every member's newest packet of the league's round,
// merged into one ranking, and drawn as the game's own bulletin draws its
// board (the same heading, columns and colours) with a BBS column after
// Type, as ANSI, plain text, a web page and JSON.
#pragma once

#include "league/members.h"
#include "league/packet.h"
#include "league/state.h"
#include "report/layout.h"

#include <string>
#include <vector>

namespace qm::league {

// The rows of the packets of the current round of the members still in the
// league, highest value first (values as the game compares them); equal
// values by BBS name, then by the member's own rank. Each row is given its
// rank on the league's board and its BBS.
std::vector<Row> mergedRows(const Members& members, const State& state);

std::vector<Line> boardLines(const std::string& league, const std::vector<Row>& rows);

// The outputs a board is drawn in.
struct BoardFiles {
    std::string ans;
    std::string txt;
    std::string html;
    std::string json;
};
BoardFiles drawBoard(const std::string& league, std::int64_t round, const std::vector<Row>& rows);

} // namespace qm::league
