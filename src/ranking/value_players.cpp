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

RecordNumber sectorRecord(std::int32_t sector) {
    return recordNumberOf(dataFiles.bounds.sectorBase + sector);
}

void buildOwnerMap(SectorOwnerMap& owners) {
    for (std::int32_t s = 1; s <= SectorCount; ++s) {
        readRecord(sectorRecord(s), recordBuffer, rankingSite::ownerMapSectorRead);
        const std::int32_t owner = readInt32(recordBuffer, field::owner);
        const std::int32_t fighters = readInt32(recordBuffer, field::fighters);
        owners[static_cast<std::size_t>(s)] = creditedPlayer(owner, fighters);
    }
}

void writeBaseValues(const Weights& weights, std::vector<std::uint8_t>* before) {
    for (std::int32_t p = FirstRankedPlayer; p <= LastRankedPlayer; ++p) {
        readRecord(recordNumberOf(p), recordBuffer, rankingSite::baseValueRead);
        if (before != nullptr) {
            before->resize(static_cast<std::size_t>(p + 1) * RecordSize);
            std::copy(recordBuffer.bytes.begin(), recordBuffer.bytes.end(),
                      before->end() - static_cast<std::ptrdiff_t>(RecordSize));
        }
        writeInt32(recordBuffer, field::rankValue, baseValue(recordBuffer, weights));
        writeRecord(recordNumberOf(p), recordBuffer, rankingSite::baseValueWrite);
    }
}

void addFighterBonuses(const SectorOwnerMap& owners) {
    for (std::int32_t p = FirstRankedPlayer; p <= LastRankedPlayer; ++p) {
        readRecord(recordNumberOf(p), recordBuffer, rankingSite::bonusPlayerRead);
        if (!earnsBonus(recordBuffer)) {
            continue;
        }
        for (std::int32_t s = 1; s <= SectorCount; ++s) {
            if (owners[static_cast<std::size_t>(s)] != p) {
                continue;
            }
            readRecord(sectorRecord(s), recordBuffer, rankingSite::bonusSectorRead);
            const std::int32_t fighters = readInt32(recordBuffer, field::fighters);
            readRecord(recordNumberOf(p), recordBuffer, rankingSite::bonusPlayerReread);
            writeInt32(recordBuffer, field::rankValue,
                       addFighterBonus(readInt32(recordBuffer, field::rankValue), fighters));
            writeRecord(recordNumberOf(p), recordBuffer, rankingSite::bonusPlayerWrite);
        }
    }
}

} // namespace

void valuePlayers(const Weights& weights, std::vector<std::uint8_t>* before) {
    auto& host = platform::host();
    SectorOwnerMap owners;
    host.consoleLine("Storing fighters-in-sector into variable.");
    buildOwnerMap(owners);
    host.consoleLine("Processing player ship rank.");
    writeBaseValues(weights, before);
    host.consoleLine("Processing fighters-in-sector rank.");
    addFighterBonuses(owners);
}

} // namespace qm
