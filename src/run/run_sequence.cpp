#include "run/run_sequence.h"

#include "gamedata/data_files.h"
#include "ranking/ranking.h"
#include "report/rankings.h"
#include "run/game_at_rest.h"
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

RunOutcome runQmrank(platform::Host& host, RunDetails* details, const PageRequest& pages,
                     std::optional<unsigned> waitSeconds) {
    const platform::HostScope scope(host);
    RunDetails found;
    RunOutcome outcome;
    std::string holder;
    try {
        awaitGameAtRest(waitSeconds, &holder);
        openDataFiles();
        runReportStage(found);
        // The run lock goes with PLAYER.QM's close: the pages come before
        // it, so that no other run starts until the last page is in place.
        writePages(found.bulletin, pages);
        closeDataFiles();
    } catch (const RunFailure& failure) {
        outcome = RunOutcome{failure.code,      failureMessage(failure), failure.site,
                             failure.shortRead, host.lastRefusal(),      holder};
    }
    if (details != nullptr) {
        *details = found;
    }
    return outcome;
}

} // namespace qm
