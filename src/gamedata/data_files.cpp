#include "gamedata/data_files.h"

#include "gamedata/records.h"

namespace qm {

namespace {

platform::Handle openDataFile(const char* name, Site site, std::string& onDisk) {
    platform::Handle handle = -1;
    platform::Result opened =
        platform::host().openExisting(name, platform::Access::ReadWrite, handle);
    checkOperation(opened, site);
    onDisk = opened.onDisk();
    return handle;
}

} // namespace

void openDataFiles() {
    dataFiles = DataFiles{};
    dataFiles.player =
        openDataFile(PlayerFileName, dataFileSite::openPlayer, dataFiles.playerOnDisk);
    // One run at a time: a second one is refused before it reads anything.
    checkOperation(platform::host().lock(dataFiles.player, platform::LockKind::Exclusive),
                   dataFileSite::lockPlayer, dataFiles.playerOnDisk);
    dataFiles.sector =
        openDataFile(SectorFileName, dataFileSite::openSector, dataFiles.sectorOnDisk);
    dataFiles.port = openDataFile(PortFileName, dataFileSite::openPort, dataFiles.portOnDisk);
    dataFiles.bounds = GameBounds;
}

void closeDataFiles() {
    auto& host = platform::host();
    checkOperation(host.close(dataFiles.player), dataFileSite::closePlayer, dataFiles.playerOnDisk);
    checkOperation(host.close(dataFiles.sector), dataFileSite::closeSector, dataFiles.sectorOnDisk);
    checkOperation(host.close(dataFiles.port), dataFileSite::closePort, dataFiles.portOnDisk);
}

} // namespace qm
