// Fuzz target: a whole run over arbitrary game files. Checks what the run
// promises, not just that it does not crash: only rankValue and nextRanked of
// player records 2 to 80 change, sector, port and weights files never do;
// each value, the order of the list and both report files are what the
// rules (worked out again in rules.cpp) give; the web page shows exactly the
// UTF-8 text, whatever bytes the names hold; and a run with one of its file
// operations made to fail ends with that failure's code, the player file
// holding exactly the writes before it.
//
// Input: a flags byte, a weights length byte and that many weights bytes,
// then player file bytes (zero-padded to 81 records), then 10-byte sector
// entries (index, owner, fighters) over an otherwise empty sector file; 3 to
// 9 bytes left over pick the operation to fail and how.
#include "expected_report.h"
#include "gamedata/game_record.h"
#include "platform/memory_host.h"
#include "platform/recording_host.h"
#include "replay.h"
#include "report_text.h"
#include "rules.h"
#include "run/run_sequence.h"

#include <cerrno>
#include <optional>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Every run asks for both pages, so their writes are faulted too.
const qm::PageRequest Pages = [] {
    qm::PageRequest pages;
    pages.html = "page.html";
    pages.utf8 = "page.txt";
    return pages;
}();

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

struct FaultChoice {
    std::size_t operation = 0; // taken modulo the operations of the run
    bool shortTransfer = false;
};

struct Input {
    Bytes weights, players, sectors, port;
    std::optional<FaultChoice> fault;
};

void install(qm::platform::MemoryHost& memory, const Input& in) {
    memory.files["PLAYER.QM"] = in.players;
    memory.files["SECTOR.QM"] = in.sectors;
    memory.files["PORT.QM"] = in.port;
    memory.files["warcond.dat"] = in.weights;
}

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
        for (std::size_t i = qm::field::shipName + 1; i < qm::field::exempt; ++i) {
            auto& b = in.players[r * qm::RecordSize + i];
            b = (b == 10 || b == 13) ? '?' : b;
        }
    }
    in.sectors.assign(1001 * qm::RecordSize, 0);
    for (; at + 10 <= size; at += 10) {
        const std::size_t s = (std::size_t{data[at]} | std::size_t{data[at + 1]} << 8) % 1001;
        std::memcpy(&in.sectors[s * qm::RecordSize + qm::field::owner], data + at + 2, 4);
        std::memcpy(&in.sectors[s * qm::RecordSize + qm::field::fighters], data + at + 6, 4);
    }
    if (flags & 0x04) {
        in.players.resize(in.players.size() - 1 - (flags >> 3) * 97 % playerBytes);
    }
    if (flags & 0x08) {
        in.sectors.resize(in.sectors.size() - 1);
    }
    in.port.assign((flags >> 4) * 50, 0x55);
    if (size - at >= 3) { // what is left after the sector entries picks a fault
        in.fault = FaultChoice{std::size_t{data[at]} | std::size_t{data[at + 1]} << 8,
                               (data[at + 2] & 1) != 0};
    }
    return in;
}

void checkPlayerFile(const Bytes& before, const Bytes& after) {
    require(before.size() == after.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        const std::size_t record = i / qm::RecordSize;
        const std::size_t offset = i % qm::RecordSize;
        const bool writable = record >= 2 && record <= 80 && offset >= qm::field::nextRanked &&
                              offset < qm::field::rankValue + 4;
        require(writable || before[i] == after[i]);
    }
}

// The values, the order of the list and every report row, each against the
// rules worked out again in rules.cpp.
void checkAgainstTheRules(const Input& in, const Bytes& players, const Bytes& ans,
                          const Bytes& txt) {
    const auto values = rules::valuesOf(in.players, in.sectors, rules::weightsOf(in.weights));
    for (int p = 2; p <= 80; ++p) {
        require(int32At(players, static_cast<std::size_t>(p) * qm::RecordSize +
                                     qm::field::rankValue) == values[static_cast<std::size_t>(p)]);
    }
    const auto order = rules::rankedOrder(values);
    for (std::size_t i = 0; i < order.size(); ++i) {
        const std::int32_t next = int32At(
            players, static_cast<std::size_t>(order[i]) * qm::RecordSize + qm::field::nextRanked);
        require(next == (i + 1 < order.size() ? order[i + 1] : -1));
    }
    const std::string rows = rules::reportRows(players, order, values);
    require(std::string(txt.begin(), txt.end()) == qm::test::TextHeading + rows);
    require(std::string(ans.begin(), ans.end()) == qm::test::AnsiHeading + rows);
}

// A run whose file operation number fault.operation fails ends with that
// failure's code, and the player file holds exactly the writes before it.
void checkFault(const Input& in, const std::vector<qm::platform::LoggedOperation>& log,
                const qm::platform::Fault& fault, std::uint8_t code) {
    qm::platform::MemoryHost memory;
    install(memory, in);
    qm::platform::RecordingHost recorder(memory);
    recorder.fault = fault;
    const qm::RunOutcome outcome = qm::runQmrank(recorder, nullptr, Pages);
    require(outcome.status == code);
    require(recorder.log.size() == fault.operation);
    require(memory.files["PLAYER.QM"] == qm::test::writtenBefore(in.players, log, fault));
}

// What the page's <pre> shows: its markup taken out and its entities read.
// A name's byte that went into the page raw would become markup, or an
// entity, and change the text.
std::string visibleText(const std::string& page) {
    const std::string open = "<pre>\n";
    const auto start = page.find(open);
    const auto end = page.rfind("</pre>");
    require(start != std::string::npos && end != std::string::npos && start < end);
    std::string text;
    for (std::size_t at = start + open.size(); at < end;) {
        if (page[at] == '<') {
            const auto close = page.find('>', at);
            require(close != std::string::npos);
            at = close + 1;
            continue;
        }
        bool entity = false;
        for (const auto& [name, c] :
             {std::pair{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}}) {
            if (page.compare(at, std::strlen(name), name) == 0) {
                text += c;
                at += std::strlen(name);
                entity = true;
                break;
            }
        }
        if (!entity) {
            require(page[at] != '&' && page[at] != '>'); // a raw one is markup's, not a name's
            text += page[at++];
        }
    }
    return text;
}

void checkPages(const Bytes& txt, const Bytes& utf8, const Bytes& html) {
    const std::string expected = qm::test::utf8OfReport(std::string(txt.begin(), txt.end()));
    require(std::string(utf8.begin(), utf8.end()) == expected);
    require(visibleText(std::string(html.begin(), html.end())) == expected);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Input in = decode(data, size);
    qm::platform::MemoryHost memory;
    install(memory, in);
    qm::platform::RecordingHost recorder(memory);
    const qm::RunOutcome outcome = qm::runQmrank(recorder, nullptr, Pages);

    require(memory.files["SECTOR.QM"] == in.sectors);
    require(memory.files["PORT.QM"] == in.port);
    require(memory.files["warcond.dat"] == in.weights);
    checkPlayerFile(in.players, memory.files["PLAYER.QM"]);
    if (outcome.status == 0) {
        require(outcome.message.empty() && recorder.console == qm::test::ProgressLines);
        checkAgainstTheRules(in, memory.files["PLAYER.QM"], memory.files["rankings.ans"],
                             memory.files["rankings.txt"]);
        checkPages(memory.files["rankings.txt"], memory.files["page.txt"],
                   memory.files["page.html"]);
    } else {
        require(outcome.status == 100 && outcome.message.size() == 33);
    }
    if (in.fault && !recorder.log.empty()) {
        qm::platform::Fault fault{in.fault->operation % recorder.log.size() + 1, 0, std::nullopt};
        const auto kind = recorder.log[fault.operation - 1].kind;
        const bool transfer = kind == qm::platform::Operation::ReadAt ||
                              kind == qm::platform::Operation::WriteAt ||
                              kind == qm::platform::Operation::Write;
        std::uint8_t code = 162;
        if (in.fault->shortTransfer && transfer) {
            fault.shortBytes = kind == qm::platform::Operation::ReadAt ? 201 : 100;
            code = kind == qm::platform::Operation::ReadAt ? 100 : 101;
        } else {
            fault.hostError = EIO;
        }
        checkFault(in, recorder.log, fault, code);
    }
    return 0;
}
