#include "gamedata/records.h"

#include <cstring>

namespace qm {

namespace {

platform::Handle handleOf(const OpenGame& game, DataFile file) {
    switch (file) {
    case DataFile::Player:
        return game.player;
    case DataFile::Sector:
        return game.sector;
    case DataFile::Port:
        break;
    }
    return game.port;
}

const std::string& onDiskOf(const OpenGame& game, DataFile file) {
    return file == DataFile::Player   ? game.playerOnDisk
           : file == DataFile::Sector ? game.sectorOnDisk
                                      : game.portOnDisk;
}

std::int64_t offsetOf(const RecordPlace& place) {
    return static_cast<std::int64_t>(place.record) * static_cast<std::int64_t>(RecordSize);
}

// Out of the way of the record operations, which almost never fail; the
// failure names the file as it is on the disk.
[[noreturn, gnu::cold, gnu::noinline]] void failRead(const OpenGame& game, const RecordPlace& place,
                                                     const platform::Result& result, Site site) {
    const platform::Handle handle = handleOf(game, place.file);
    checkOperation(result, site, onDiskOf(game, place.file));
    failShortRead(site, ShortRecordRead{offsetOf(place), result.bytes, game.host->fileSize(handle)},
                  onDiskOf(game, place.file));
}

[[noreturn, gnu::cold, gnu::noinline]] void failWrite(const OpenGame& game,
                                                      const RecordPlace& place,
                                                      const platform::Result& result, Site site) {
    checkOperation(result, site, onDiskOf(game, place.file));
    failRun(platform::code::ShortWrite, site, onDiskOf(game, place.file));
}

} // namespace

void readRecord(const OpenGame& game, RecordNumber n, GameRecord& record, Site site) {
    const auto place = mapRecordNumber(n, game.bounds);
    if (!place) {
        return;
    }
    // Read aside, so that a short read leaves nothing half-filled behind.
    std::array<std::byte, RecordSize> bytes;
    const auto result = game.host->readAt(handleOf(game, place->file), offsetOf(*place), bytes);
    if (result.code != 0 || result.bytes < RecordSize) [[unlikely]] {
        failRead(game, *place, result, site);
    }
    std::memcpy(record.bytes.data(), bytes.data(), RecordSize);
}

void writeRecord(const OpenGame& game, RecordNumber n, const GameRecord& record, Site site) {
    const auto place = mapRecordNumber(n, game.bounds);
    if (!place) {
        return;
    }
    const auto result = game.host->writeAt(handleOf(game, place->file), offsetOf(*place),
                                           std::as_bytes(std::span(record.bytes)));
    if (result.code != 0 || result.bytes < RecordSize) [[unlikely]] {
        failWrite(game, *place, result, site);
    }
}

} // namespace qm
