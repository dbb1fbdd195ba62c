// How each row moved since the board before this run: up or down by so many
// places, the same, or new (not ranked then). The web page and the UTF-8
// text show it as a column after the bulletin's own; JSON gives it as a
// number.
#pragma once

#include "report/layout.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace qm {

// The board before, by player number (0 to 80): the rank each player had,
// or none for one that was not ranked.
using Baseline = std::vector<std::optional<std::int32_t>>;

// The rank a player had on the board before, or none.
std::optional<std::int32_t> previousRankOf(const Baseline& before, std::int32_t player);

// Places gained since then (negative: lost), or none for a new row.
std::optional<std::int32_t> movementOf(std::optional<std::int32_t> previousRank, std::int32_t rank);

// The column's text in CP437: up and down arrows and the count, "=", "NEW".
std::string movementText(std::optional<std::int32_t> movement);

// The column's colour: bright green up, bright red down, grey the same,
// yellow new.
std::uint8_t movementColour(std::optional<std::int32_t> movement);

// The bulletin with the column: its heading gets "Move" and a rule, the first
// line of each row its movement in a colour of its own (bright green up,
// bright red down, grey the same, yellow new); the reports' lines are
// otherwise the same, so the page shows what the terminal shows, plus this.
std::vector<Line> bulletinWithMovement(const std::vector<ListEntry>& entries,
                                       const Baseline& before);

} // namespace qm
