#include "gamedata/data_files.h"

#include "gamedata/records.h"

namespace qm {

namespace {

platform::Handle openDataFile(const char* name, Site site) {
    platform::Handle handle = -1;
    checkOperation(platform::host().openExisting(name, platform::Access::ReadWrite, handle).code,
                   site);
    return handle;
}

} // namespace

void openDataFiles() {
    dataFiles = DataFiles{};
    dataFiles.player = openDataFile(PlayerFileName, dataFileSite::openPlayer);
    // One run at a time: a second one is refused before it reads anything.
    checkOperation(platform::host().lock(dataFiles.player, platform::LockKind::Exclusive).code,
                   dataFileSite::lockPlayer);
    dataFiles.sector = openDataFile(SectorFileName, dataFileSite::openSector);
    dataFiles.port = openDataFile(PortFileName, dataFileSite::openPort);
    dataFiles.bounds = GameBounds;
}

void closeDataFiles() {
    auto& host = platform::host();
    checkOperation(host.close(dataFiles.player).code, dataFileSite::closePlayer);
    checkOperation(host.close(dataFiles.sector).code, dataFileSite::closeSector);
    checkOperation(host.close(dataFiles.port).code, dataFileSite::closePort);
}

} // namespace qm
