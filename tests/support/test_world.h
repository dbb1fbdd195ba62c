// A small game directory built in memory: player, sector and port records,
// the weights file, and ways to install it on a host or on disk.
#pragma once

#include "gamedata/game_record.h"
#include "platform/memory_host.h"
#include "platform/recording_host.h"

#include <filesystem>
#include <string>
#include <vector>

namespace qm::test {

std::vector<std::uint8_t> recordBytes(const std::vector<GameRecord>& records);

struct TestWorld {
    std::vector<GameRecord> players = std::vector<GameRecord>(81);
    std::vector<GameRecord> sectors = std::vector<GameRecord>(1001);
    std::vector<std::uint8_t> port = std::vector<std::uint8_t>(3 * RecordSize, 0x50);
    std::string weights = "weights\r\n0\r\n0\r\n0\r\n";

    // A ranked player: owner and active set, and its ship's asset A.
    GameRecord& rankedPlayer(int p, std::int32_t assetA);
    // Sector s's fighters, credited to owner.
    void postFighters(int s, std::int32_t owner, std::int32_t fighters);

    void install(platform::MemoryHost& host) const;
    void writeTo(const std::filesystem::path& dir) const;
};

// Every player record gets bytes that differ from record to record, so that
// a record written to the wrong place or with a wrong byte is seen.
void fillDistinct(std::vector<GameRecord>& records, std::uint8_t salt);

std::int32_t playerField(const platform::MemoryHost& host, int p, std::size_t offset);

std::vector<std::uint8_t> readFile(const std::filesystem::path& path);
void writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);
void writeFile(const std::filesystem::path& path, const std::string& text);
std::vector<std::uint8_t> bytesOf(const std::string& text);

} // namespace qm::test

namespace qm::test {

// Opens the three data files of host for the record operations, as the run
// sequence would, and makes host the current one.
void openDataFiles(platform::Host& host);
// The same, leaving the recorder's log empty for what follows.
void openDataFiles(platform::RecordingHost& recorder);

} // namespace qm::test
