// Opening and closing the game's three data files. They are opened as
// existing files for reading and writing, in this order, and a missing one
// is never created; the player file is then locked so that one run at a time
// works on a game.
#pragma once

#include "gamedata/records.h"
#include "platform/known_files.h"
#include "run/failure.h"

namespace qm {

using platform::PlayerFileName;
using platform::PortFileName;
using platform::SectorFileName;

// Opening and closing are steps of run control, and are reported as such.
namespace dataFileSite {
inline constexpr Site openPlayer{1, 1};
inline constexpr Site openSector{1, 2};
inline constexpr Site openPort{1, 3};
inline constexpr Site closePlayer{1, 4};
inline constexpr Site closeSector{1, 5};
inline constexpr Site closePort{1, 6};
inline constexpr Site lockPlayer{1, 7}; // another qmrank is working on the game
} // namespace dataFileSite

// Opens the three files on host, takes the game's lock and fixes the
// record-number bounds. A failure ends the run.
OpenGame openDataFiles(platform::Host& host);

// Closes them in the order they were opened.
void closeDataFiles(const OpenGame& game);

} // namespace qm
