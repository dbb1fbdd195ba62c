// The files a run needs open at once, known before it changes the game, so
// that a limit of open files (ulimit -n) stops it while the game is as it
// was, and a dry run counts the same.
#pragma once

#include "report/web_pages.h"
#include "run/board_request.h"

#include <cstddef>

namespace qm {

// The most files the run opens at once after the game's files and the
// history are open and the pages' and the picture's paths are looked at,
// beside those: the renderer's loader one library at a time, the weights
// file alone, then the two reports written side by side, then each page
// and the picture one at a time, each holding its directory, its name and
// the new file beside it.
std::size_t filesStillToOpen(const PageRequest& pages, const BoardRequest& board);

// Ends the run with too many open files (4) when the host could not open
// that many more at once now.
void checkRoomForFiles(const PageRequest& pages, const BoardRequest& board);

} // namespace qm
