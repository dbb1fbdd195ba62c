// The history (--history FILE): one line of JSON appended by every complete
// run, so that the boards of past nights can be read back and the movement
// counted from the last of them.
#pragma once

#include "failure/sites.h"
#include "platform/host.h"
#include "report/layout.h"
#include "report/movement.h"
#include "weights/weights.h"

#include <optional>
#include <string>
#include <vector>

namespace qm {

inline constexpr char HistoryFile[] = "the --history FILE";

// The longest last line read back: far more than a line of 79 rows of the
// longest names takes.
inline constexpr std::size_t MostHistoryLine = 256 * 1024;

// The history opened for the run's line, and the board its last line holds.
struct OpenedHistory {
    platform::Handle handle = -1;
    std::optional<Baseline> board; // none for a history that is new or empty
};

// Opens the history for appending before anything of the game is changed,
// so that a history the line could not be appended to stops the run with
// the game as it was, and reads its last line. A history that does not end
// with a line end, a blank last line and one that is not one of this
// program's lines are refused as a general failure, each told apart for
// the words, so a wrong FILE is never appended to.
OpenedHistory openHistory(const std::string& path);

// The line of one run, with its LF: {"time", "weights", "rankings"}.
std::string historyLine(const std::string& time, const Weights& weights,
                        const std::vector<ListEntry>& entries, const Baseline& before);

// Appends the line whole; a failure ends the run at the history's location.
void appendHistory(const OpenedHistory& history, const std::string& line);

// The time now in UTC, as ISO 8601 to the second: "2026-12-24T03:04:05Z".
std::string utcNow();

} // namespace qm
