#include "run/run_sequence.h"

#include "gamedata/records.h"
#include "ranking/ranking.h"
#include "report/rankings.h"
#include "weights/weights.h"

namespace qm {

namespace {

platform::Handle openDataFile(const char* name, Site site) {
    platform::Handle handle = -1;
    checkOperation(platform::host().openExisting(name, platform::Access::ReadWrite, handle).code,
                   site);
    return handle;
}

void openDataFiles() {
    dataFiles.player = openDataFile(PlayerFileName, runSite::openPlayer);
    // One run at a time: a second one is refused before it reads anything.
    checkOperation(platform::host().lock(dataFiles.player, platform::LockKind::Exclusive).code,
                   runSite::lockPlayer);
    dataFiles.sector = openDataFile(SectorFileName, runSite::openSector);
    dataFiles.port = openDataFile(PortFileName, runSite::openPort);
}

void closeDataFiles() {
    auto& host = platform::host();
    checkOperation(host.close(dataFiles.player).code, runSite::closePlayer);
    checkOperation(host.close(dataFiles.sector).code, runSite::closeSector);
    checkOperation(host.close(dataFiles.port).code, runSite::closePort);
}

void runReportStage() {
    readWeights();
    platform::host().consoleLine("Rankings Players...");
    valuePlayers();
    std::int32_t head = 0;
    buildRankedList(head);
    writeRankings(head);
}

} // namespace

RunOutcome runQmrank(platform::Host& host) {
    platform::useHost(host);
    dataFiles = DataFiles{};
    try {
        openDataFiles();
        dataFiles.bounds = GameBounds;
        runReportStage();
        closeDataFiles();
    } catch (const RunFailure& failure) {
        return RunOutcome{failure.code, failureMessage(failure)};
    }
    return RunOutcome{};
}

} // namespace qm
