// The whole run, from opening the data files to closing them.
#pragma once

#include "platform/host.h"
#include "run/failure.h"

#include <string>

namespace qm {

inline constexpr char PlayerFileName[] = "PLAYER.QM";
inline constexpr char SectorFileName[] = "SECTOR.QM";
inline constexpr char PortFileName[] = "PORT.QM";

namespace runSite {
inline constexpr Site openPlayer{1, 1};
inline constexpr Site openSector{1, 2};
inline constexpr Site openPort{1, 3};
inline constexpr Site closePlayer{1, 4};
inline constexpr Site closeSector{1, 5};
inline constexpr Site closePort{1, 6};
inline constexpr Site lockPlayer{1, 7};      // another qmrank is working on the game
inline constexpr Site standardStreams{1, 8}; // a closed standard stream could not be filled
} // namespace runSite

struct RunOutcome {
    int status = 0;
    std::string message; // the failure message, empty after a complete run
};

// Runs the whole job on the given host. A failure stops the run at once and
// comes back as its status and message; nothing is closed or undone.
RunOutcome runQmrank(platform::Host& host);

} // namespace qm
