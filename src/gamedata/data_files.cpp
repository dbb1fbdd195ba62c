#include "gamedata/data_files.h"

namespace qm {

namespace {

platform::Handle openDataFile(platform::Host& host, const char* name, Site site) {
    platform::Handle handle = -1;
    checkOperation(host.openExisting(name, platform::Access::ReadWrite, handle).code, site);
    return handle;
}

} // namespace

OpenGame openDataFiles(platform::Host& host) {
    OpenGame game;
    game.host = &host;
    game.player = openDataFile(host, PlayerFileName, dataFileSite::openPlayer);
    // One run at a time: a second one is refused before it reads anything.
    checkOperation(host.lock(game.player, platform::LockKind::Exclusive).code,
                   dataFileSite::lockPlayer);
    game.sector = openDataFile(host, SectorFileName, dataFileSite::openSector);
    game.port = openDataFile(host, PortFileName, dataFileSite::openPort);
    game.bounds = GameBounds;
    return game;
}

void closeDataFiles(const OpenGame& game) {
    auto& host = *game.host;
    checkOperation(host.close(game.player).code, dataFileSite::closePlayer);
    checkOperation(host.close(game.sector).code, dataFileSite::closeSector);
    checkOperation(host.close(game.port).code, dataFileSite::closePort);
}

} // namespace qm
