// The two views, from the command line to their output: the dry run and
// the explanations. Both make the dry run and print; neither writes a file
// but the pages the dry run is asked for.
#pragma once

#include "platform/host.h"
#include "run/arguments.h"
#include "run/run_sequence.h"

namespace qm {

// Each returns the exit status: the real run's status when it would fail.
int showDryRun(platform::ViewableHost& disk, const Invocation& invocation);
int showExplanations(platform::ViewableHost& disk, const Invocation& invocation);

// A failure that the dry run foresees before it looks at the game (the
// league's key or box), as it shows any failure of the run: the status.
int showForeseenFailure(const RunOutcome& outcome, const Invocation& invocation);

} // namespace qm
