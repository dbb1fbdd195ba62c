#include "report/previous_ranks.h"

#include "gamedata/data_files.h"
#include "gamedata/game_record.h"
#include "gamedata/records.h"
#include "platform/memory_host.h"
#include "ranking/ranking.h"

#include <algorithm>

namespace qm {

namespace {

GameRecord recordAt(const std::vector<std::uint8_t>& file, std::int32_t player) {
    GameRecord record;
    const auto at = static_cast<std::ptrdiff_t>(static_cast<std::size_t>(player) * RecordSize);
    std::copy_n(file.begin() + at, RecordSize, record.bytes.begin());
    return record;
}

} // namespace

bool heldNoListLink(const std::vector<std::uint8_t>& before, std::int32_t player) {
    if (static_cast<std::size_t>(player + 1) * RecordSize > before.size()) {
        return false;
    }
    const std::int32_t link = readInt32(recordAt(before, player), field::nextRanked);
    return link != ListEnd && (link < FirstRankedPlayer || link > LastRankedPlayer);
}

std::vector<std::optional<std::int32_t>>
withoutNewcomers(std::vector<std::optional<std::int32_t>> board,
                 const std::vector<std::uint8_t>& before) {
    for (std::int32_t p = FirstRankedPlayer;
         p <= LastRankedPlayer && static_cast<std::size_t>(p) < board.size(); ++p) {
        if (heldNoListLink(before, p)) {
            board[static_cast<std::size_t>(p)] = std::nullopt;
        }
    }
    return board;
}

std::vector<std::optional<std::int32_t>> previousRanks(const std::vector<std::uint8_t>& before) {
    std::vector<std::optional<std::int32_t>> ranks(LastRankedPlayer + 1);
    platform::MemoryHost memory;
    auto& players = memory.files[PlayerFileName];
    players = before;
    players.resize(
        std::max(before.size(), static_cast<std::size_t>(LastRankedPlayer + 1) * RecordSize));
    // Every player the last run listed holds a link it wrote: the next
    // player's number or the list's end. A record without one (the game
    // zero-fills a newcomer's, value and link 0) was on no board, whatever
    // value it holds now, and must not take a place from those that were.
    for (std::int32_t p = FirstRankedPlayer; p <= LastRankedPlayer; ++p) {
        if (heldNoListLink(before, p)) {
            const auto at = static_cast<std::ptrdiff_t>(static_cast<std::size_t>(p) * RecordSize);
            GameRecord record = recordAt(players, p);
            writeInt32(record, field::rankValue, NoValue);
            std::copy(record.bytes.begin(), record.bytes.end(), players.begin() + at);
        }
    }
    memory.files[SectorFileName];
    memory.files[PortFileName];
    // Files of its own on a host of its own: the run's open data files are
    // not touched.
    const OpenGame game = openDataFiles(memory);
    std::int32_t rank = 1;
    for (std::int32_t p = buildRankedList(game); p != ListEnd && p != 0; ++rank) {
        GameRecord record;
        const auto at = static_cast<std::ptrdiff_t>(static_cast<std::size_t>(p) * RecordSize);
        std::copy_n(players.begin() + at, RecordSize, record.bytes.begin());
        // An exempt player holds its place in the list but had no row on
        // the board, as in the report and the history's line.
        if (readInt32(record, field::exempt) == 0) {
            ranks[static_cast<std::size_t>(p)] = rank;
        }
        p = readInt32(record, field::nextRanked);
    }
    return ranks;
}

} // namespace qm
