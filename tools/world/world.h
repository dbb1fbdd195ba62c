// A complete, consistent game directory held in memory: what qmrank-world
// writes, and what the tests and the benchmark run qmrank over.
#pragma once

#include "gamedata/game_record.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace qm::world {

inline constexpr const char* GameFileNames[] = {"PLAYER.QM", "SECTOR.QM", "PORT.QM", "warcond.dat"};

struct World {
    std::vector<GameRecord> players = std::vector<GameRecord>(81);
    std::vector<GameRecord> sectors = std::vector<GameRecord>(1001);
    std::vector<std::uint8_t> port = std::vector<std::uint8_t>(3 * RecordSize, 0x50);
    std::string weights = "weights\r\n0\r\n0\r\n0\r\n";

    // A ranked player: owner and active set, and its ship's asset A.
    GameRecord& rankedPlayer(int p, std::int32_t assetA);
    // Sector s's fighters, credited to owner.
    void postFighters(int s, std::int32_t owner, std::int32_t fighters);

    // The four files by name, as they go to disk.
    std::map<std::string, std::vector<std::uint8_t>> files() const;
    void writeTo(const std::filesystem::path& dir) const;
};

std::vector<std::uint8_t> recordBytes(const std::vector<GameRecord>& records);

// A fixed game that reads like a real one: named ships of all three types,
// teams and loners, an exempt sysop ship, unranked players, posted fighters.
World demoWorld();

// A seeded world that reaches the edges: ties, overflow, exempt and unranked
// players, negative fields, both type flags, over-long names, odd weights.
World randomWorld(std::uint64_t seed);

// The costliest world for a run: all 79 players ranked, each inserted at the
// end of the list, and all 1000 sectors holding fighters of eligible players.
World heaviestWorld();

} // namespace qm::world
