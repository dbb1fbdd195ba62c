#include "gamedata/data_files.h"

namespace qm {

namespace {

platform::Handle openDataFile(platform::Host& host, const char* name, Site site,
                              std::string& onDisk) {
    platform::Handle handle = -1;
    const platform::Result opened = host.openExisting(name, platform::Access::ReadWrite, handle);
    checkOperation(opened, site);
    onDisk = opened.onDisk();
    return handle;
}

} // namespace

OpenGame openDataFiles(platform::Host& host) {
    OpenGame game;
    game.host = &host;
    game.player = openDataFile(host, PlayerFileName, dataFileSite::openPlayer, game.playerOnDisk);
    // One run at a time: a second one is refused before it reads anything.
    checkOperation(host.lock(game.player, platform::LockKind::Exclusive), dataFileSite::lockPlayer,
                   game.playerOnDisk);
    game.sector = openDataFile(host, SectorFileName, dataFileSite::openSector, game.sectorOnDisk);
    game.port = openDataFile(host, PortFileName, dataFileSite::openPort, game.portOnDisk);
    game.bounds = GameBounds;
    return game;
}

void closeDataFiles(const OpenGame& game) {
    auto& host = *game.host;
    checkOperation(host.close(game.player), dataFileSite::closePlayer, game.playerOnDisk);
    checkOperation(host.close(game.sector), dataFileSite::closeSector, game.sectorOnDisk);
    checkOperation(host.close(game.port), dataFileSite::closePort, game.portOnDisk);
}

} // namespace qm
