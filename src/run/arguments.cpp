#include "run/arguments.h"

#include <string_view>

#ifndef QMRANK_VERSION
#define QMRANK_VERSION "unknown"
#endif

namespace qm {

Invocation readInvocation(std::span<const char* const> arguments) {
    if (arguments.size() <= 1) {
        return Invocation::Run;
    }
    if (arguments.size() == 2) {
        const std::string_view only = arguments[1];
        if (only == "--help" || only == "-h") {
            return Invocation::Help;
        }
        if (only == "--version") {
            return Invocation::Version;
        }
    }
    return Invocation::Misuse;
}

std::string usageText() {
    return "usage: qmrank\n"
           "\n"
           "Run in the game's directory. Values every player ship, links the players into\n"
           "ranked order inside PLAYER.QM and writes the rankings table to rankings.ans\n"
           "(ANSI colours) and rankings.txt (plain text).\n"
           "\n"
           "Reads:   PLAYER.QM, SECTOR.QM, PORT.QM (opened for reading and writing),\n"
           "         warcond.dat (the weights, read only)\n"
           "Changes: the rankValue and nextRanked fields of PLAYER.QM records 2 to 80\n"
           "Writes:  rankings.ans, rankings.txt (made anew on every run)\n"
           "\n"
           "Exit status: 0 when the run is complete; otherwise the code of the\n"
           "\"Runtime error\" line printed on standard output; 255 after Ctrl-C.\n";
}

std::string versionText() {
    return "qmrank " QMRANK_VERSION "\n";
}

std::string misuseText() {
    return "qmrank: takes no arguments; run it in the game's directory (see qmrank --help)\n";
}

} // namespace qm
