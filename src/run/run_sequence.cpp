#include "run/run_sequence.h"

#include "gamedata/data_files.h"
#include "ranking/ranking.h"
#include "report/rankings.h"
#include "weights/weights.h"

namespace qm {

namespace {

void runReportStage() {
    const Weights weights = readWeights();
    platform::host().consoleLine("Rankings Players...");
    valuePlayers(weights);
    writeRankings(buildRankedList());
}

} // namespace

RunOutcome runQmrank(platform::Host& host) {
    const platform::HostScope scope(host);
    try {
        openDataFiles();
        runReportStage();
        closeDataFiles();
    } catch (const RunFailure& failure) {
        return RunOutcome{failure.code, failureMessage(failure)};
    }
    return RunOutcome{};
}

} // namespace qm
