// The ranked order, kept only as links in the player file: every visit of an
// entry reads its record again, and no copy of the list is held.
#include "gamedata/records.h"
#include "ranking/ranking.h"

namespace qm {

namespace {

// Reads record n, sets its link and writes it back.
void relink(const OpenGame& game, GameRecord& record, std::int32_t n, std::int32_t next,
            Site readSite, Site writeSite) {
    readRecord(game, recordNumberOf(n), record, readSite);
    writeInt32(record, field::nextRanked, next);
    writeRecord(game, recordNumberOf(n), record, writeSite);
}

bool belongsInFront(std::int32_t value, std::int32_t current) {
    return value > current || value == OverflowValue;
}

// The walk visits at most the entries linked so far: a list changed under
// the run (or a device in place of the player file) cannot make it cycle.
void insert(const OpenGame& game, GameRecord& record, std::int32_t p, std::int32_t value,
            std::int32_t& head, std::int32_t listed) {
    std::int32_t previous = 0;
    std::int32_t current = head;
    for (std::int32_t visited = 0;; ++visited) {
        if (visited == listed) {
            failRun(platform::code::PastLimit, rankingSite::listWalkRead);
        }
        readRecord(game, recordNumberOf(current), record, rankingSite::listWalkRead);
        const std::int32_t currentValue = readInt32(record, field::rankValue);
        const std::int32_t next = readInt32(record, field::nextRanked);
        if (belongsInFront(value, currentValue) && previous == 0) {
            relink(game, record, p, head, rankingSite::listHeadRead, rankingSite::listHeadWrite);
            head = p;
            return;
        }
        if (belongsInFront(value, currentValue)) {
            readRecord(game, recordNumberOf(previous), record, rankingSite::listPreviousRead);
            const std::int32_t link = readInt32(record, field::nextRanked);
            writeInt32(record, field::nextRanked, p);
            writeRecord(game, recordNumberOf(previous), record, rankingSite::listPreviousWrite);
            relink(game, record, p, link, rankingSite::listBetweenRead,
                   rankingSite::listBetweenWrite);
            return;
        }
        if (next == ListEnd) {
            relink(game, record, current, p, rankingSite::listLastRead, rankingSite::listLastWrite);
            relink(game, record, p, ListEnd, rankingSite::listAppendRead,
                   rankingSite::listAppendWrite);
            return;
        }
        previous = current;
        current = next;
    }
}

} // namespace

std::int32_t buildRankedList(const OpenGame& game) {
    std::int32_t head = 0;
    std::int32_t listed = 0;
    // One record for the whole stage: a link read from a file changed under
    // the run may name no record, and reading it leaves what was read last.
    GameRecord record;
    game.host->consoleLine("Sorting...");
    for (std::int32_t p = FirstRankedPlayer; p <= LastRankedPlayer; ++p) {
        readRecord(game, recordNumberOf(p), record, rankingSite::listPlayerRead);
        const std::int32_t value = readInt32(record, field::rankValue);
        if (value == NoValue) {
            continue;
        }
        if (head == 0) {
            head = p;
            writeInt32(record, field::nextRanked, ListEnd);
            writeRecord(game, recordNumberOf(p), record, rankingSite::listFirstWrite);
            listed = 1;
            continue;
        }
        insert(game, record, p, value, head, listed);
        ++listed;
    }
    return head;
}

} // namespace qm
