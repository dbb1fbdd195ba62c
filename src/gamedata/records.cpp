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

std::int64_t offsetOf(const RecordPlace& place) {
    return static_cast<std::int64_t>(place.record) * static_cast<std::int64_t>(RecordSize);
}

// Out of the way of the record operations, which almost never fail.
[[noreturn, gnu::cold, gnu::noinline]] void failRead(const OpenGame& game, platform::Handle handle,
                                                     std::int64_t offset,
                                                     const platform::Result& result, Site site) {
    checkOperation(result.code, site);
    failShortRead(site, ShortRecordRead{offset, result.bytes, game.host->fileSize(handle)});
}

[[noreturn, gnu::cold, gnu::noinline]] void failWrite(const platform::Result& result, Site site) {
    checkOperation(result.code, site);
    failRun(platform::code::ShortWrite, site);
}

} // namespace

void readRecord(const OpenGame& game, RecordNumber n, GameRecord& record, Site site) {
    const auto place = mapRecordNumber(n, game.bounds);
    if (!place) {
        return;
    }
    // Read aside, so that a short read leaves nothing half-filled behind.
    std::array<std::byte, RecordSize> bytes;
    const platform::Handle handle = handleOf(game, place->file);
    const std::int64_t offset = offsetOf(*place);
    const auto result = game.host->readAt(handle, offset, bytes);
    if (result.code != 0 || result.bytes < RecordSize) [[unlikely]] {
        failRead(game, handle, offset, result, site);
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
        failWrite(result, site);
    }
}

} // namespace qm
