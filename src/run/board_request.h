// What a run is asked to add beside the bulletin: the movement column on
// the pages, a line of history, the bulletin as a picture, a static site.
#pragma once

#include <string>

namespace qm {

struct BoardRequest {
    bool movement = false; // --movement: the pages get a column of movement
    std::string history;   // --history FILE: one JSON line appended per run
    std::string picture;   // --png FILE: rankings.ans rendered as a PNG
    bool baseline = false; // the board before, for the views' JSON
    std::string site = {}; // --site DIR: a static site built from the history
};

} // namespace qm
