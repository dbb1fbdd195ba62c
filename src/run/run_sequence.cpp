#include "run/run_sequence.h"

#include "gamedata/data_files.h"
#include "ranking/ranking.h"
#include "report/rankings.h"
#include "weights/weight_warnings.h"
#include "weights/weights.h"

namespace qm {

namespace {

void runReportStage(RunDetails& details) {
    WeightLines lines;
    details.weights = readWeights(&lines);
    details.weightWarnings = weightWarnings(lines, details.weights);
    platform::host().consoleLine("Rankings Players...");
    valuePlayers(details.weights);
    details.head = buildRankedList();
    details.bulletin = writeRankings(details.head);
}

} // namespace

RunOutcome runQmrank(platform::Host& host, RunDetails* details, const PageRequest& pages) {
    const platform::HostScope scope(host);
    RunDetails found;
    RunOutcome outcome;
    try {
        openDataFiles();
        runReportStage(found);
        closeDataFiles();
        writePages(found.bulletin, pages);
    } catch (const RunFailure& failure) {
        outcome =
            RunOutcome{failure.code, failureMessage(failure), failure.site, failure.shortRead};
    }
    if (details != nullptr) {
        *details = found;
    }
    return outcome;
}

} // namespace qm
