// Helpers for tests over small game directories, in memory or on disk.
#pragma once

#include "failure/failure.h"
#include "gamedata/game_record.h"
#include "gamedata/records.h"
#include "platform/memory_host.h"
#include "platform/recording_host.h"
#include "world.h"

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace qm::test {

using world::recordBytes;

// A world for one test, with a way to put it on an in-memory host.
struct TestWorld : world::World {
    void install(platform::MemoryHost& host) const;
};

// Two ranked players, one of them with fighters posted in a sector.
TestWorld smallWorld();

// Player records whose bytes differ from record to record (see fillDistinct)
// and none of them ranked (owner 0), for a test to rank the ones it needs.
TestWorld distinctUnrankedWorld(std::uint8_t salt);

// The files the fault walks of the views and of the disk fail in turn: the
// small world with fighters posted, and last week's page.html and page.txt
// beside it for the pages to replace.
std::map<std::string, std::vector<std::uint8_t>> gameWithLastWeeksPages();

// Every player record gets bytes that differ from record to record, so that
// a record written to the wrong place or with a wrong byte is seen.
void fillDistinct(std::vector<GameRecord>& records, std::uint8_t salt);

std::int32_t playerField(const platform::MemoryHost& host, int p, std::size_t offset);

std::vector<std::uint8_t> readFile(const std::filesystem::path& path);
std::vector<std::uint8_t> bytesOf(const std::string& text);
std::string textOf(const std::vector<std::uint8_t>& bytes);
void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// Runs step, which must end the run with code at site.
void expectRunFailure(const std::function<void()>& step, std::uint8_t code, Site site);

// The data files of host open for the record operations, as the run opens
// them, with host the current one for the object's lifetime. A recorder's
// log is left empty for what follows.
class OpenGame : public qm::OpenGame {
  public:
    explicit OpenGame(platform::Host& host);
    explicit OpenGame(platform::RecordingHost& recorder);

  private:
    platform::HostScope scope_;
};

} // namespace qm::test
