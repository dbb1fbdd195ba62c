/*
 * Edits and saves a game directory held in memory. Callers set chosen fields of single records in
 * place, and the other bytes of those records are left alone. Saving joins each record list into
 * one run of bytes, pairs it with its file name and writes the files one by one.
 */
#include "world.h"

#include <fstream>
#include <stdexcept>

namespace qm::world {

// The returned reference lets the caller set further fields, but it dangles once players
// reallocates. An out-of-range p throws.
GameRecord& World::rankedPlayer(int p, std::int32_t assetA) {
    auto& record = players.at(static_cast<std::size_t>(p));
    record.bytes[field::active] = 1;
    writeInt32(record, field::owner, p);
    writeInt32(record, field::assetA, assetA);
    return record;
}

void World::postFighters(int s, std::int32_t owner, std::int32_t fighters) {
    auto& record = sectors.at(static_cast<std::size_t>(s));
    writeInt32(record, field::owner, owner);
    writeInt32(record, field::fighters, fighters);
}

std::vector<std::uint8_t> recordBytes(const std::vector<GameRecord>& records) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(records.size() * RecordSize);
    for (const auto& record : records) {
        bytes.insert(bytes.end(), record.bytes.begin(), record.bytes.end());
    }
    return bytes;
}

std::map<std::string, std::vector<std::uint8_t>> World::files() const {
    return {{"PLAYER.QM", recordBytes(players)},
            {"SECTOR.QM", recordBytes(sectors)},
            {"PORT.QM", port},
            {"warcond.dat", {weights.begin(), weights.end()}}};
}

void World::writeTo(const std::filesystem::path& dir) const {
    for (const auto& [name, bytes] : files()) {
        // An existing file is replaced, but dir must already exist, as opening a stream creates no
        // directories.
        std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            throw std::runtime_error("cannot write " + (dir / name).string());
        }
    }
}

} // namespace qm::world
