// A failure in words, for a sysop: what happened and what to do. The real
// run writes them after its "Runtime error" line, the dry run and the
// explanations beside the failure they foresee; all take them from here.
#pragma once

#include "platform/host.h"
#include "run/run_sequence.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

struct FailureWords {
    std::string step;   // "opening PLAYER.QM"
    std::string reason; // "PLAYER.QM is missing"
    std::string advice; // "run qmrank in the game's directory, ..."
};

// The words that differ from one operating system to the other, as the
// words of a failure use them; {noun} and {file} stand for the page's noun
// ("page") and the file as named.
struct SystemWords {
    const char* tooManyFiles;         // "too many files are open (see ulimit -n)"
    const char* diskFull;             // a game file or report
    const char* besideDiskFull;       // a file beside the game, of {noun}
    const char* freeSpace;            // what to do when the disk is full
    const char* attributeCause;       // a last cause of an access refusal, or ""
    const char* withoutAttribute;     // ", without the ... attribute", or ""
    const char* writeProtected;       // a game file's file system is read-only
    const char* writeProtectedAdvice; //
};

enum class System { Posix, Windows };
#ifdef _WIN32
inline constexpr System ThisSystem = System::Windows;
#else
inline constexpr System ThisSystem = System::Posix;
#endif

// The words of either system, whichever this build is for: a test of one
// build can hold another's words against the same source.
const SystemWords& systemWords(System system);

// The words of a failed run's outcome; nothing for a complete run or a
// site that is not in the site table. pages and board: the pages, the
// picture and the history the run was asked for, whose paths the words name
// and which tell a name too long from a directory not found. A game file or
// report is named as the outcome has it on the disk ("player.qm"). system:
// whose words, this build's unless a test asks for the other's.
std::optional<FailureWords> failureWords(const RunOutcome& outcome, const PageRequest& pages = {},
                                         const BoardRequest& board = {},
                                         System system = ThisSystem);

// The two lines on standard error, each with the platform's line end:
//   qmrank: stopped opening PLAYER.QM: PLAYER.QM is missing.
//   qmrank: run qmrank in the game's directory, ...
// speaker begins each line ("qmrank", "qmrank --dry-run"); foreseen says
// "the run would stop" instead of "stopped", for a view.
std::string failureLines(const FailureWords& words, std::string_view speaker, bool foreseen);

// The same as one text without line ends, for a JSON document.
std::string failureSentence(const FailureWords& words, bool foreseen);

// What a break says when it ends a run that had completed, its line in the
// history (board.history) already, with the platform's line ends:
//   qmrank: a break came once the run had completed: everything is written, ...
//   (with --site DIR: what DIR holds, this night's site or the one before)
//   qmrank: do not run qmrank again for this night, ...
std::string completedBreakLines(const BoardRequest& board);

// What a run that failed once its line was in the history says after its
// failure's words, with the platform's line ends: the line is in, and a
// run made again must not append the night a second time.
// time: the line's "time", by which it is told from another game's lines;
// followed: another game's run appended a line after it, so it is not the
// last, and its sync failed.
//   qmrank: the run's line is in the --history file 'h.jsonl' all the same: ...
std::string lineInLines(const BoardRequest& board, const std::string& time, bool followed);

// What a run with --movement and without --history says after its
// failure's words when PLAYER.QM could not be written back as it was.
std::string notPutBackLines();

// What a run that counted its movement from PLAYER.QM says after its
// failure's words when only its closes failed: the reports and pages are
// complete, and this run's values, which stay in PLAYER.QM, are what a run
// made again would count from.
std::string valuesStayLines();

// What a dry run whose own memory ran out says of the run, as a clause
// ("cannot tell whether the run would complete: ...", without its full
// stop), begun with a capital for a sentence of its own.
std::string memoryCannotTellText(bool capital);

// The weights file's warnings, a line each:
//   qmrank: warning: line 2 of warcond.dat (weight D), "1O", is read as 1: ...
std::string warningLines(const std::vector<std::string>& warnings, std::string_view speaker);

} // namespace qm
