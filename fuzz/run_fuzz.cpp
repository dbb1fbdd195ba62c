// Fuzz target: a whole run over arbitrary game files. Checks what the run
// promises, not just that it does not crash: only rankValue and nextRanked of
// player records 2 to 80 change, sector, port and weights files never do, the
// links form one list of the ranked players that ends, and the report has one
// row per ranked, non-exempt player.
//
// Input: a flags byte, a weights length byte and that many weights bytes,
// then player file bytes (zero-padded to 81 records), then 10-byte sector
// entries (index, owner, fighters) over an otherwise empty sector file.
#include "gamedata/game_record.h"
#include "platform/memory_host.h"
#include "run/run_sequence.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

std::int32_t int32At(const Bytes& bytes, std::size_t offset) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        v |= static_cast<std::uint32_t>(bytes[offset + i]) << (8 * i);
    }
    return static_cast<std::int32_t>(v);
}

struct Input {
    Bytes weights, players, sectors, port;
};

Input decode(const std::uint8_t* data, std::size_t size) {
    Input in;
    std::size_t at = 0;
    const std::uint8_t flags = size > at ? data[at++] : 0;
    const std::size_t weightsLength = size > at ? data[at++] : 0;
    const std::size_t w = std::min(weightsLength, size - at);
    in.weights.assign(data + at, data + at + w);
    at += w;
    const std::size_t playerBytes = 81 * qm::RecordSize;
    const std::size_t p = std::min(playerBytes, size - at);
    in.players.assign(data + at, data + at + p);
    at += p;
    in.players.resize(playerBytes + (flags & 0x03) * qm::RecordSize, 0);
    // The printed names carry no line ends, so report lines can be counted.
    for (std::size_t r = 0; r < 81; ++r) {
        for (std::size_t i = 43; i < 88; ++i) {
            auto& b = in.players[r * qm::RecordSize + i];
            b = (b == 10 || b == 13) ? '?' : b;
        }
    }
    in.sectors.assign(1001 * qm::RecordSize, 0);
    for (; at + 10 <= size; at += 10) {
        const std::size_t s = (std::size_t{data[at]} | std::size_t{data[at + 1]} << 8) % 1001;
        std::memcpy(&in.sectors[s * qm::RecordSize + 136], data + at + 2, 4);
        std::memcpy(&in.sectors[s * qm::RecordSize + 124], data + at + 6, 4);
    }
    if (flags & 0x04) {
        in.players.resize(in.players.size() - 1 - (flags >> 3) * 97 % playerBytes);
    }
    if (flags & 0x08) {
        in.sectors.resize(in.sectors.size() - 1);
    }
    in.port.assign((flags >> 4) * 50, 0x55);
    return in;
}

void checkPlayerFile(const Bytes& before, const Bytes& after) {
    require(before.size() == after.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        const std::size_t record = i / qm::RecordSize;
        const std::size_t offset = i % qm::RecordSize;
        const bool writable = record >= 2 && record <= 80 && offset >= 148 && offset < 156;
        require(writable || before[i] == after[i]);
    }
}

void checkListAndReport(const Bytes& players, const Bytes& ans, const Bytes& txt) {
    std::vector<int> listed;
    std::vector<int> target(81, 0);
    std::size_t rows = 0, extraLines = 0;
    for (int p = 2; p <= 80; ++p) {
        const std::size_t base = static_cast<std::size_t>(p) * qm::RecordSize;
        if (int32At(players, base + 152) == -1) {
            continue;
        }
        listed.push_back(p);
        const std::int32_t next = int32At(players, base + 148);
        require(next == -1 || (next >= 2 && next <= 80));
        if (next != -1) {
            ++target[static_cast<std::size_t>(next)];
        }
        if (int32At(players, base + 88) == 0) {
            ++rows;
            extraLines += players[base + 200] != 0 && players[base + 201] != 0;
        }
    }
    // One list: a single head, no entry linked twice, the walk visits all.
    std::size_t visited = 0;
    int head = 0;
    for (const int p : listed) {
        require(target[static_cast<std::size_t>(p)] <= 1);
        if (target[static_cast<std::size_t>(p)] == 0) {
            require(head == 0);
            head = p;
        }
    }
    for (std::int32_t p = listed.empty() ? -1 : head; p != -1; ++visited) {
        require(visited < listed.size());
        p = int32At(players, static_cast<std::size_t>(p) * qm::RecordSize + 148);
    }
    require(visited == listed.size());
    const auto lines = static_cast<std::size_t>(std::count(txt.begin(), txt.end(), '\n'));
    require(lines == 7 + rows + extraLines);
    // Rows are the same bytes in both files; only the heading differs.
    const std::size_t plainHeading = 174, ansiHeading = 174 + 46;
    require(txt.size() >= plainHeading && ans.size() == txt.size() + (ansiHeading - plainHeading));
    require(std::equal(txt.begin() + plainHeading, txt.end(), ans.begin() + ansiHeading));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Input in = decode(data, size);
    qm::platform::MemoryHost memory;
    memory.files["PLAYER.QM"] = in.players;
    memory.files["SECTOR.QM"] = in.sectors;
    memory.files["PORT.QM"] = in.port;
    memory.files["warcond.dat"] = in.weights;
    const qm::RunOutcome outcome = qm::runQmrank(memory);

    require(memory.files["SECTOR.QM"] == in.sectors);
    require(memory.files["PORT.QM"] == in.port);
    require(memory.files["warcond.dat"] == in.weights);
    checkPlayerFile(in.players, memory.files["PLAYER.QM"]);
    if (outcome.status == 0) {
        require(outcome.message.empty() && memory.console.size() == 5);
        checkListAndReport(memory.files["PLAYER.QM"], memory.files["rankings.ans"],
                           memory.files["rankings.txt"]);
    } else {
        require(outcome.status == 100 && outcome.message.size() == 33);
    }
    return 0;
}
