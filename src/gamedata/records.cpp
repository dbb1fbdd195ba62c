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

// A record operation that failed or came back short ends the run, with the
// file's name on the disk; kept out of the way of the record operations.
[[noreturn]] void failedRead(const platform::Result& result, Site site, const RecordPlace& place) {
    checkOperation(result, site, onDiskOf(place.file));
    failShortRead(site,
                  ShortRecordRead{offsetOf(place), result.bytes,
                                  platform::host().fileSize(handleOf(place.file))},
                  onDiskOf(place.file));
}

[[noreturn]] void failedWrite(const platform::Result& result, Site site, const RecordPlace& place) {
    checkOperation(result, site, onDiskOf(place.file));
    failRun(platform::code::ShortWrite, site, onDiskOf(place.file));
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
    if (result.code != 0 || result.bytes < RecordSize) [[unlikely]] {
        failedRead(result, site, *place);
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
    if (result.code != 0 || result.bytes < RecordSize) [[unlikely]] {
        failedWrite(result, site, *place);
    }
}

} // namespace qm
