// Opening and closing the game's three data files. They are opened as
// existing files for reading and writing, in this order, and a missing one
// is never created; the player file is then locked so that one run at a time
// works on a game.
#pragma once

#include "failure/sites.h"
#include "gamedata/records.h"
#include "platform/known_files.h"

namespace qm {

using platform::PlayerFileName;
using platform::PortFileName;
using platform::SectorFileName;

// Opens the three files on host, takes the game's lock and fixes the
// record-number bounds. A failure ends the run.
OpenGame openDataFiles(platform::Host& host);

// Closes them in the order they were opened.
void closeDataFiles(const OpenGame& game);

} // namespace qm
