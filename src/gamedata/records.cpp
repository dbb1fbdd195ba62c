#include "gamedata/records.h"

#include <cstring>

namespace qm {

DataFiles dataFiles;
GameRecord recordBuffer;

namespace {

platform::Handle handleOf(DataFile file) {
    switch (file) {
    case DataFile::Player:
        return dataFiles.player;
    case DataFile::Sector:
        return dataFiles.sector;
    case DataFile::Port:
        break;
    }
    return dataFiles.port;
}

const std::string& onDiskOf(DataFile file) {
    return file == DataFile::Player   ? dataFiles.playerOnDisk
           : file == DataFile::Sector ? dataFiles.sectorOnDisk
                                      : dataFiles.portOnDisk;
}

std::int64_t offsetOf(const RecordPlace& place) {
    return static_cast<std::int64_t>(place.record) * static_cast<std::int64_t>(RecordSize);
}

} // namespace

void readRecord(RecordNumber n, GameRecord& record, Site site) {
    const auto place = mapRecordNumber(n, dataFiles.bounds);
    if (!place) {
        return;
    }
    // Read aside, so that a short read leaves nothing half-filled behind.
    std::array<std::byte, RecordSize> bytes;
    const auto result = platform::host().readAt(handleOf(place->file), offsetOf(*place), bytes);
    checkOperation(result, site, onDiskOf(place->file));
    if (result.bytes < RecordSize) {
        failShortRead(site,
                      ShortRecordRead{offsetOf(*place), result.bytes,
                                      platform::host().fileSize(handleOf(place->file))},
                      onDiskOf(place->file));
    }
    std::memcpy(record.bytes.data(), bytes.data(), RecordSize);
}

void writeRecord(RecordNumber n, const GameRecord& record, Site site) {
    const auto place = mapRecordNumber(n, dataFiles.bounds);
    if (!place) {
        return;
    }
    const auto result = platform::host().writeAt(handleOf(place->file), offsetOf(*place),
                                                 std::as_bytes(std::span(record.bytes)));
    checkOperation(result, site, onDiskOf(place->file));
    if (result.bytes < RecordSize) {
        failRun(platform::code::ShortWrite, site, onDiskOf(place->file));
    }
}

} // namespace qm
