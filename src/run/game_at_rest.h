// A run changes the player records in place, so a caller's move made while
// it works would be lost: the run starts only on a game at rest, one that no
// other program has open for writing or holds a record lock on.
#pragma once

#include "failure/sites.h"
#include "platform/host.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

// The time a wait for the game keeps, and its pauses between looks.
class WaitClock {
  public:
    virtual ~WaitClock() = default;
    virtual std::chrono::steady_clock::time_point now() = 0;
    virtual void pause(std::chrono::milliseconds time) = 0;
};

// The process's own: the steady clock, and a pause in which a break ends
// the run as anywhere.
WaitClock& processClock();

// How a run meets a game in use: refused at once, or looked at again for up
// to seconds (--wait), in lines that speaker begins, as the run's other
// words ("qmrank", "qmrank --dry-run"), on clock (none: processClock()).
struct GameWait {
    std::optional<unsigned> seconds;
    std::string_view speaker = "qmrank";
    WaitClock* clock = nullptr;
};

// Looks at PLAYER.QM, SECTOR.QM and PORT.QM before the run opens them. In
// use: with a wait, looks again every half second for up to its seconds,
// with a line on the console when it starts and one when it is no longer in
// use (a break meanwhile says it broke off the wait); then, still in use,
// ends the run (status 5). A game held by this qmrank itself is not waited
// for. The holder is named twice at most, when the
// wait starts and when it runs out: the looks between only ask whether the
// game is still in use, as they are many and naming may read the whole
// process table. The failure carries what holds the game, for its words.
void awaitGameAtRest(const GameWait& wait);

} // namespace qm
