// The three valuation passes. The player file is changed in place: after each
// step it holds the values as far as the passes have got.
#include "gamedata/records.h"
#include "ranking/player_value.h"
#include "ranking/ranking.h"

#include <algorithm>
#include <array>

namespace qm {

namespace {

using SectorOwnerMap = std::array<std::uint8_t, SectorCount + 1>; // entry 0 unused

RecordNumber sectorRecord(const OpenGame& game, std::int32_t sector) {
    return recordNumberOf(game.bounds.sectorBase + sector);
}

void buildOwnerMap(const OpenGame& game, SectorOwnerMap& owners) {
    GameRecord record;
    for (std::int32_t s = 1; s <= SectorCount; ++s) {
        readRecord(game, sectorRecord(game, s), record, rankingSite::ownerMapSectorRead);
        const std::int32_t owner = readInt32(record, field::owner);
        const std::int32_t fighters = readInt32(record, field::fighters);
        owners[static_cast<std::size_t>(s)] = creditedPlayer(owner, fighters);
    }
}

void writeBaseValues(const OpenGame& game, const Weights& weights,
                     std::vector<std::uint8_t>* before) {
    GameRecord record;
    for (std::int32_t p = FirstRankedPlayer; p <= LastRankedPlayer; ++p) {
        readRecord(game, recordNumberOf(p), record, rankingSite::baseValueRead);
        if (before != nullptr) {
            before->resize(static_cast<std::size_t>(p + 1) * RecordSize);
            std::copy(record.bytes.begin(), record.bytes.end(),
                      before->end() - static_cast<std::ptrdiff_t>(RecordSize));
        }
        writeInt32(record, field::rankValue, baseValue(record, weights));
        writeRecord(game, recordNumberOf(p), record, rankingSite::baseValueWrite);
    }
}

void addFighterBonuses(const OpenGame& game, const SectorOwnerMap& owners) {
    GameRecord record;
    for (std::int32_t p = FirstRankedPlayer; p <= LastRankedPlayer; ++p) {
        readRecord(game, recordNumberOf(p), record, rankingSite::bonusPlayerRead);
        if (!earnsBonus(record)) {
            continue;
        }
        for (std::int32_t s = 1; s <= SectorCount; ++s) {
            if (owners[static_cast<std::size_t>(s)] != p) {
                continue;
            }
            readRecord(game, sectorRecord(game, s), record, rankingSite::bonusSectorRead);
            const std::int32_t fighters = readInt32(record, field::fighters);
            readRecord(game, recordNumberOf(p), record, rankingSite::bonusPlayerReread);
            writeInt32(record, field::rankValue,
                       addFighterBonus(readInt32(record, field::rankValue), fighters));
            writeRecord(game, recordNumberOf(p), record, rankingSite::bonusPlayerWrite);
        }
    }
}

} // namespace

void valuePlayers(const OpenGame& game, const Weights& weights, std::vector<std::uint8_t>* before) {
    auto& host = *game.host;
    SectorOwnerMap owners;
    host.consoleLine("Storing fighters-in-sector into variable.");
    buildOwnerMap(game, owners);
    host.consoleLine("Processing player ship rank.");
    writeBaseValues(game, weights, before);
    host.consoleLine("Processing fighters-in-sector rank.");
    addFighterBonuses(game, owners);
}

} // namespace qm
