// A run changes the player records in place, so a caller's move made while
// it works would be lost: the run starts only on a game at rest, one that no
// other program has open for writing or holds a record lock on.
#pragma once

#include "run/failure.h"

#include <optional>
#include <string>

namespace qm {

namespace runSite {
inline constexpr Site gameInUse{1, 9}; // another program has the game open for writing
} // namespace runSite

// Looks at PLAYER.QM, SECTOR.QM and PORT.QM before the run opens them. In
// use: with wait, looks again every half second for up to that many
// seconds, with a line on the console when it starts and one when the game
// is free; then, still in use, ends the run (status 5). holder, if given,
// gets what holds the game, in words, for the failure's words.
void awaitGameAtRest(std::optional<unsigned> waitSeconds, std::string* holder = nullptr);

} // namespace qm
