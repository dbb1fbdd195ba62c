// The game's open data files, and reading and writing one record of them.
// Each operation is a single positioned transfer of 202 bytes: nothing is
// cached and no write is deferred.
#pragma once

#include "failure/failure.h"
#include "gamedata/game_record.h"
#include "gamedata/record_number.h"
#include "platform/host.h"

#include <string>

namespace qm {

// The three data files as a run holds them open, on the host that opened
// them, with the bounds of their record numbers. Every stage that reads or
// writes records is handed one, and makes all its operations on its host.
struct OpenGame {
    platform::Host* host = nullptr;
    platform::Handle player = -1;
    platform::Handle sector = -1;
    platform::Handle port = -1;
    RecordBounds bounds;
    // Each file's name on the disk, where the open found it in other case,
    // for the words of a failure.
    std::string playerOnDisk, sectorOnDisk, portOnDisk;
};

// Fills record with record n; a number that names no record leaves it as it
// was. A failure ends the run, reported at the caller's site.
void readRecord(const OpenGame& game, RecordNumber n, GameRecord& record, Site site);

// Writes record as record n; a number that names no record writes nothing.
void writeRecord(const OpenGame& game, RecordNumber n, const GameRecord& record, Site site);

} // namespace qm
