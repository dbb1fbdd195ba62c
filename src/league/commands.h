// The commands of qmrank-league: keygen, round, merge and show, each from
// its words on the command line to its exit status.
#pragma once

#include <span>
#include <string>
#include <vector>

namespace qm::league {

enum LeagueStatus {
    LeagueSuccess = 0,
    LeagueRefused = 1, // merge: some packets refused; show: the packet refused
    LeagueCannot = 2,  // a file that must be read or made could not be
    LeagueOutputs = 3, // merge: an output or a move failed
    LeagueUsage = 64
};

// words: the arguments after the program's name.
int runLeague(const std::vector<std::string>& words);

std::string leagueUsage();

} // namespace qm::league
