// The whole run, from opening the data files to closing them.
#pragma once

#include "failure/sites.h"
#include "platform/host.h"
#include "report/movement.h"
#include "report/web_pages.h"
#include "run/board_request.h"
#include "run/game_at_rest.h"
#include "run/site_build.h"

#include "weights/weights.h"

#include <optional>
#include <string>

namespace qm {

struct RunOutcome {
    int status = 0;
    std::string message; // the failure message, empty after a complete run
    // What stopped the run, as the failure carried it up: none after a
    // complete run.
    std::optional<RunFailure> failure = std::nullopt;
};

// The outcome of a run that failure stopped: all of it from the failure.
RunOutcome outcomeOf(const RunFailure& failure);

// What became of the values of PLAYER.QM after a run with --movement and
// without --history that failed before its pages were in.
enum class PutBack { None, Done, Failed };

// What a run found on its way, for the views that explain it.
struct RunDetails {
    Weights weights;
    std::string weightsFile;                 // the weights file's name on the disk
    std::vector<std::string> weightWarnings; // where the reading changed what a line says
    std::int32_t head = 0;                   // of the ranked list, 0 when no player is ranked
    std::vector<Line> bulletin;              // the lines of the reports, once they are written
    std::vector<ListEntry> entries;          // the ranked list as the reports walked it
    std::vector<std::uint8_t> playersBefore; // records 2 to 80 before the run valued them
    Baseline before;                         // the board the movement is counted from
    std::string historyLine;                 // the line appended to the history, with its LF
    std::string historyTime;                 // its "time"
    bool historyLineIn = false;              // the line is in, whole
    bool historyLineFollowed = false;        // and another run's line came after it
    PutBack playersPutBack = PutBack::None;  // the player records written back as read
    // The movement was counted from PLAYER.QM and the run was complete but
    // for its closes: this run's values stay, for the next run to count from.
    bool valuesStay = false;
    SiteBuilt site; // the pages of the site, written and kept
};

// Runs the whole job on the given host. A failure stops the run at once and
// comes back as its status and message; nothing is closed or undone, but
// for a history the run made and appended nothing to, which is removed,
// and, with --movement and without a history's last line, the player
// records, which are written back as they were read (as a break writes them back too) until
// only the closes are left.
// details, if given, gets what the run found as far as it got. The history
// is opened, the pages' and the picture's paths are looked at, the files
// the run needs open at once are counted against the limit and the
// renderer is loaded, all before the game is changed; the pages and the
// picture asked for are written once the reports and PLAYER.QM are
// complete, and the
// history's line after them, all before the data files are closed, so that
// the run lock holds until the last one is in place; the site is built
// last, from the history with that line in it.
// A game in use is waited for as wait asks (--wait), or refused at once.
RunOutcome runQmrank(platform::Host& host, RunDetails* details = nullptr,
                     const PageRequest& pages = {}, const GameWait& wait = {},
                     const BoardRequest& board = {});

} // namespace qm
