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

// The sectors each player is credited with, in ascending order, gathered
// once from the owner map so that the bonus pass visits only those: for
// owner o they are sectors[first[o]] up to sectors[first[o + 1]].
struct CreditedSectors {
    std::array<std::int16_t, SectorCount> sectors{};
    std::array<std::int16_t, 257> first{};
};

CreditedSectors creditedSectors(const SectorOwnerMap& owners) {
    CreditedSectors credited;
    for (std::int32_t s = 1; s <= SectorCount; ++s) {
        ++credited.first[owners[static_cast<std::size_t>(s)] + 1u];
    }
    for (std::size_t o = 1; o < credited.first.size(); ++o) {
        credited.first[o] = static_cast<std::int16_t>(credited.first[o] + credited.first[o - 1]);
    }
    auto next = credited.first;
    for (std::int32_t s = 1; s <= SectorCount; ++s) {
        auto& at = next[owners[static_cast<std::size_t>(s)]];
        credited.sectors[static_cast<std::size_t>(at)] = static_cast<std::int16_t>(s);
        ++at;
    }
    return credited;
}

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
                     std::vector<std::uint8_t>* before, bool keepForBreak) {
    GameRecord record;
    for (std::int32_t p = FirstRankedPlayer; p <= LastRankedPlayer; ++p) {
        readRecord(game, recordNumberOf(p), record, rankingSite::baseValueRead);
        if (before != nullptr) {
            before->resize(static_cast<std::size_t>(p + 1) * RecordSize);
            std::copy(record.bytes.begin(), record.bytes.end(),
                      before->end() - static_cast<std::ptrdiff_t>(RecordSize));
        }
        if (keepForBreak) {
            game.host->keepForBreak(
                game.player, static_cast<std::int64_t>(static_cast<std::size_t>(p) * RecordSize),
                std::as_bytes(std::span(record.bytes)));
        }
        writeInt32(record, field::rankValue, baseValue(record, weights));
        writeRecord(game, recordNumberOf(p), record, rankingSite::baseValueWrite);
    }
}

void addFighterBonuses(const OpenGame& game, const SectorOwnerMap& owners) {
    const CreditedSectors credited = creditedSectors(owners);
    GameRecord record;
    for (std::int32_t p = FirstRankedPlayer; p <= LastRankedPlayer; ++p) {
        readRecord(game, recordNumberOf(p), record, rankingSite::bonusPlayerRead);
        if (!earnsBonus(record)) {
            continue;
        }
        const auto from = static_cast<std::size_t>(credited.first[static_cast<std::size_t>(p)]);
        const auto to = static_cast<std::size_t>(credited.first[static_cast<std::size_t>(p) + 1]);
        for (std::size_t i = from; i < to; ++i) {
            readRecord(game, sectorRecord(game, credited.sectors[i]), record,
                       rankingSite::bonusSectorRead);
            const std::int32_t fighters = readInt32(record, field::fighters);
            readRecord(game, recordNumberOf(p), record, rankingSite::bonusPlayerReread);
            writeInt32(record, field::rankValue,
                       addFighterBonus(readInt32(record, field::rankValue), fighters));
            writeRecord(game, recordNumberOf(p), record, rankingSite::bonusPlayerWrite);
        }
    }
}

} // namespace

void valuePlayers(const OpenGame& game, const Weights& weights, std::vector<std::uint8_t>* before,
                  bool keepForBreak) {
    auto& host = *game.host;
    SectorOwnerMap owners;
    host.consoleLine("Storing fighters-in-sector into variable.");
    buildOwnerMap(game, owners);
    host.consoleLine("Processing player ship rank.");
    writeBaseValues(game, weights, before, keepForBreak);
    host.consoleLine("Processing fighters-in-sector rank.");
    addFighterBonuses(game, owners);
}

} // namespace qm
