#include "run/arguments.h"

#include "report/picture.h"

#include <algorithm>
#include <string_view>

#ifndef QMRANK_VERSION
#define QMRANK_VERSION "unknown"
#endif
#ifndef QMRANK_PLATFORM
#define QMRANK_PLATFORM "unknown"
#endif

namespace qm {

namespace {

Invocation misuse(std::string problem) {
    Invocation invocation;
    invocation.mode = Mode::Misuse;
    invocation.problem = std::move(problem);
    return invocation;
}

bool isHelp(std::string_view word) {
#ifdef _WIN32
    if (word == "/?") {
        return true;
    }
#endif
    return word == "--help" || word == "-h";
}

// The FILE of --history or --png, taken as --html takes its FILE.
bool takeFile(const std::vector<std::string_view>& words, std::size_t& at, std::string& file) {
    if (!file.empty() || at + 1 == words.size() || words[at + 1].empty() ||
        words[at + 1][0] == '-') {
        return false;
    }
    file = words[++at];
    return true;
}

// What --movement, --history and --png ask is refused with, or nothing.
std::string boardProblem(const Invocation& invocation) {
    const BoardRequest& board = invocation.board;
    const PageRequest& pages = invocation.pages;
    if (invocation.mode == Mode::Explain &&
        (board.movement || !board.history.empty() || !board.picture.empty())) {
        return "--movement, --history and --png go with a run or --dry-run, not --explain";
    }
    if (board.movement && pages.html.empty() && pages.utf8.empty()) {
        return "--movement goes with --html or --utf8";
    }
    if (!board.picture.empty() && !picturesBuilt()) {
        return "--png: this build has no pictures (it was made without libansilove)";
    }
    // The two pages are held apart after this, by name and by file.
    const std::string* files[] = {&pages.html, &pages.utf8, &board.history, &board.picture};
    for (std::size_t a = 0; a < std::size(files); ++a) {
        for (std::size_t b = std::max<std::size_t>(a + 1, 2); b < std::size(files); ++b) {
            if (!files[a]->empty() && *files[a] == *files[b]) {
                return "--history and --png need files of their own, apart from the pages";
            }
        }
    }
    return "";
}

} // namespace

Invocation readInvocation(std::span<const char* const> arguments, SameFile oneFile) {
    const std::vector<std::string_view> words(arguments.begin() + (arguments.empty() ? 0 : 1),
                                              arguments.end());
    Invocation invocation;
    if (words.size() == 1 && isHelp(words[0])) {
        invocation.mode = Mode::Help;
        return invocation;
    }
    if (words.size() == 1 && words[0] == "--version") {
        invocation.mode = Mode::Version;
        return invocation;
    }
    for (std::size_t at = 0; at < words.size(); ++at) {
        const std::string_view word = words[at];
        if (word == "--html" || word == "--utf8") {
            std::string& page = word == "--html" ? invocation.pages.html : invocation.pages.utf8;
            if (!page.empty()) {
                return misuse(std::string(word) + " is given twice");
            }
            // A FILE that looks like an option is far more likely a slip, and
            // a real run would write over it.
            if (at + 1 == words.size() || words[at + 1].empty() || words[at + 1][0] == '-') {
                return misuse(std::string(word) +
                              " needs a FILE (one that starts with '-' as ./-name)");
            }
            page = words[++at];
        } else if (word == "--dry-run" || word == "--explain") {
            if (invocation.mode != Mode::Run) {
                return misuse("--dry-run and --explain are two views; give one");
            }
            invocation.mode = word == "--dry-run" ? Mode::DryRun : Mode::Explain;
        } else if (word == "--movement") {
            invocation.board.movement = true;
        } else if (word == "--history" || word == "--png") {
            auto& board = invocation.board;
            if (!takeFile(words, at, word == "--history" ? board.history : board.picture)) {
                return misuse(std::string(word) +
                              " is given twice or needs a FILE (one that starts with '-' as "
                              "./-name)");
            }
        } else if (word == "--ansi") {
            invocation.ansi = true;
        } else if (word == "--json") {
            invocation.json = true;
        } else if (!word.empty() && word[0] != '-' && invocation.mode == Mode::Explain) {
            invocation.players.emplace_back(word);
        } else {
            return misuse("unknown argument '" + std::string(word) + "'");
        }
    }
    if (invocation.mode == Mode::Run && (invocation.ansi || invocation.json)) {
        return misuse("--ansi and --json go with --dry-run or --explain");
    }
    const PageRequest& pages = invocation.pages;
    if (invocation.mode == Mode::Explain && (!pages.html.empty() || !pages.utf8.empty())) {
        return misuse("--html and --utf8 go with a run or --dry-run, not --explain");
    }
    if (invocation.ansi && (invocation.mode != Mode::DryRun || invocation.json)) {
        return misuse("--ansi goes with --dry-run, without --json");
    }
    if (const std::string problem = boardProblem(invocation); !problem.empty()) {
        return misuse(problem);
    }
    if (!pages.html.empty() && !pages.utf8.empty() &&
        (pages.html == pages.utf8 || (oneFile != nullptr && oneFile(pages.html, pages.utf8)))) {
        return misuse("--html and --utf8 need two different files");
    }
    return invocation;
}

std::string usageText() {
    return "usage: qmrank [--html FILE] [--utf8 FILE] [--movement] [--history FILE] [--png FILE]\n"
           "       qmrank --dry-run [--ansi | --json] [--html FILE] [--utf8 FILE] [--movement]\n"
           "                        [--history FILE] [--png FILE]\n"
           "       qmrank --explain [--json] [PLAYER...]\n"
           "       qmrank --help | --version\n"
           "\n"
           "Run in the game's directory with no arguments, qmrank values every player ship,\n"
           "links the players into ranked order inside PLAYER.QM and writes the rankings\n"
           "table to rankings.ans (ANSI colours) and rankings.txt (plain text).\n"
           "\n"
           "Reads:   PLAYER.QM, SECTOR.QM, PORT.QM (opened for reading and writing),\n"
           "         warcond.dat (the weights, read only); names in any case\n"
           "Changes: the rankValue and nextRanked fields of PLAYER.QM records 2 to 80\n"
           "Writes:  rankings.ans, rankings.txt (made anew on every run)\n"
           "\n"
           "Views, which read the game and change nothing (safe while the game is in use):\n"
           "  --dry-run    make the whole run in memory: the rankings.txt it would write on\n"
           "               standard output, the progress lines and a summary on standard\n"
           "               error; a failure the run would meet, with its status and message\n"
           "  --ansi       with --dry-run: the coloured rankings.ans instead\n"
           "  --explain    each player's value term by term, its fighter bonus, its rank now\n"
           "               and before, and every rule that decided it; PLAYER is a number\n"
           "               from 2 to 80 or a part of a ship name (default: all players)\n"
           "  --json       with a view: one JSON document on standard output instead\n"
           "\n"
           "The bulletin for the web, written whole (a new file renamed over FILE) once\n"
           "rankings.ans, rankings.txt and PLAYER.QM are complete; with --dry-run the game\n"
           "is not touched, and FILE is the only file written:\n"
           "  --html FILE  a web page that shows the bulletin as rankings.ans shows it on a\n"
           "               caller's terminal: DOS colours, blink, CP437 glyphs\n"
           "  --utf8 FILE  the bulletin as UTF-8 text with LF line ends\n"
           "  --movement   with --html or --utf8: a column after Type with each row's\n"
           "               movement since the board before (up 3, down 2, =, NEW)\n"
           "  --png FILE   rankings.ans as a PNG picture: 80 columns, VGA font, 640 pixels\n"
           "               wide, 16 a line (not in the Windows or the static build)\n"
           "\n"
           "The history, appended once everything else is complete:\n"
           "  --history FILE  one line of JSON per run (time in UTC, the weights, every\n"
           "               row with its previous rank and movement); its last line is\n"
           "               then the board the movement is counted from, instead of the\n"
           "               values PLAYER.QM held; a dry run shows the line on standard\n"
           "               error and appends nothing\n"
           "\n"
           "Exit status: 0 when the run is complete; otherwise the code of the\n"
           "\"Runtime error\" line printed on standard output (2 file not found, 5 access\n"
           "denied, 100 a data file too short, 101 disk full, 162 general failure, ...);\n"
           "255 after a break (Ctrl-C); 64 for a wrong argument; 74 when this answer\n"
           "cannot be written. The man page qmrank(1) lists every status and every\n"
           "failure location (on Windows, README.txt beside qmrank.exe).\n";
}

std::string versionText() {
    return "qmrank " QMRANK_VERSION "\n"
           "Built for " QMRANK_PLATFORM ".\n"
           "Copyright (c) 2026 the qmrank authors. Free software under the MIT licence:\n"
           "use, copy, change and share it, keeping the notice (see LICENSE).\n";
}

std::string misuseText(const Invocation& invocation) {
    return "qmrank: " + invocation.problem + " (see qmrank --help)\n";
}

} // namespace qm
