#include "test_world.h"

#include "gamedata/data_files.h"
#include "gamedata/records.h"

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <stdexcept>

namespace qm::test {

void TestWorld::install(platform::MemoryHost& host) const {
    for (auto& [name, bytes] : files()) {
        host.files[name] = bytes;
    }
}

void fillDistinct(std::vector<GameRecord>& records, std::uint8_t salt) {
    for (std::size_t r = 0; r < records.size(); ++r) {
        for (std::size_t i = 0; i < RecordSize; ++i) {
            records[r].bytes[i] = static_cast<std::uint8_t>(r * 7 + i * 13 + salt);
        }
    }
}

std::int32_t playerField(const platform::MemoryHost& host, int p, std::size_t offset) {
    const auto& bytes = host.files.at("PLAYER.QM");
    GameRecord record;
    std::copy_n(bytes.begin() +
                    static_cast<std::ptrdiff_t>(static_cast<std::size_t>(p) * RecordSize),
                RecordSize, record.bytes.begin());
    return readInt32(record, offset);
}

std::vector<std::uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    // In blocks: a test reads every file of a game after each of its runs.
    std::vector<std::uint8_t> bytes;
    char block[65536];
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        bytes.insert(bytes.end(), block, block + in.gcount());
    }
    return bytes;
}

void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

std::vector<std::uint8_t> bytesOf(const std::string& text) {
    return {text.begin(), text.end()};
}

std::string textOf(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

void expectRunFailure(const std::function<void()>& step, std::uint8_t code, Site site) {
    try {
        step();
        ADD_FAILURE() << "the run did not fail";
    } catch (const RunFailure& failure) {
        EXPECT_EQ(failure.code, code);
        EXPECT_EQ(locationText(failure.site), locationText(site));
    }
}

OpenGame::OpenGame(platform::Host& files) : qm::OpenGame(openDataFiles(files)), scope_(files) {}

OpenGame::OpenGame(platform::RecordingHost& recorder)
    : qm::OpenGame(openDataFiles(recorder)), scope_(recorder) {
    recorder.log.clear();
}

TestWorld smallWorld() {
    TestWorld world;
    world.rankedPlayer(2, 10);
    world.rankedPlayer(3, 20);
    world.postFighters(5, 2, 1);
    return world;
}

std::map<std::string, std::vector<std::uint8_t>> gameWithLastWeeksPages() {
    auto world = smallWorld();
    world.postFighters(9, 3, 40);
    auto files = world.files();
    files["page.html"] = bytesOf("last week's page");
    files["page.txt"] = bytesOf("last week's text");
    return files;
}

TestWorld distinctUnrankedWorld(std::uint8_t salt) {
    TestWorld world;
    fillDistinct(world.players, salt);
    for (std::size_t p = 2; p <= 80; ++p) {
        writeInt32(world.players[p], field::owner, 0);
    }
    return world;
}

} // namespace qm::test
