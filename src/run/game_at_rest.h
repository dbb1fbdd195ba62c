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
// seconds; then, still in use, ends the run (status 5) with a line in words
// on the console. holder, if given, gets the words.
void awaitGameAtRest(std::optional<unsigned> waitSeconds, std::string* holder = nullptr);

} // namespace qm
