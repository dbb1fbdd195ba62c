// The program entry: it picks what the arguments ask for and prints the
// real run's failure message, built by runQmrank (the views print theirs
// from the dry run's outcome); each mode's result is the exit status.
#include "platform/process.h"
#include "platform/same_file.h"
#include "run/arguments.h"
#include "run/run_sequence.h"
#include "views/show.h"

int main(int argc, char** argv) {
    using namespace qm;
    // Before anything else, so that a break and a closed standard stream are
    // handled from the first moment of the run.
    if (const std::uint8_t code = platform::prepareProcess(); code != 0) {
        platform::writeStandardOutput(failureMessage(RunFailure{code, runSite::standardStreams}));
        return code;
    }
    const Invocation invocation =
        readInvocation({argv, static_cast<std::size_t>(argc)}, platform::nameOneFile);
    switch (invocation.mode) {
    case Mode::Help:
        return platform::writeStandardOutput(usageText()) ? ExitSuccess : ExitOutputFailed;
    case Mode::Version:
        return platform::writeStandardOutput(versionText()) ? ExitSuccess : ExitOutputFailed;
    case Mode::Misuse:
        platform::writeStandardError(misuseText(invocation));
        return ExitUsage;
    case Mode::DryRun:
        return showDryRun(platform::systemHost(), invocation);
    case Mode::Explain:
        return showExplanations(platform::systemHost(), invocation);
    case Mode::Run:
        break;
    }
    const RunOutcome outcome =
        runQmrank(platform::systemHost(), nullptr, invocation.pages, invocation.board);
    platform::writeStandardOutput(outcome.message);
    return outcome.status;
}
