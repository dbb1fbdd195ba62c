// The whole run, from opening the data files to closing them.
#pragma once

#include "platform/host.h"
#include "run/failure.h"

#include <string>

namespace qm {

namespace runSite {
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
