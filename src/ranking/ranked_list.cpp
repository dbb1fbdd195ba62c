// The ranked order, kept only as links in the player file: every visit of an
// entry reads its record again, and no copy of the list is held.
#include "gamedata/records.h"
#include "ranking/ranking.h"

namespace qm {

namespace {

// Reads record n, sets its link and writes it back.
void relink(std::int32_t n, std::int32_t next, Site readSite, Site writeSite) {
    readRecord(recordNumberOf(n), recordBuffer, readSite);
    writeInt32(recordBuffer, field::nextRanked, next);
    writeRecord(recordNumberOf(n), recordBuffer, writeSite);
}

bool belongsInFront(std::int32_t value, std::int32_t current) {
    return value > current || value == OverflowValue;
}

// The walk visits at most the entries linked so far: a list changed under
// the run (or a device in place of the player file) cannot make it cycle.
void insert(std::int32_t p, std::int32_t value, std::int32_t& head, std::int32_t listed) {
    std::int32_t previous = 0;
    std::int32_t current = head;
    for (std::int32_t visited = 0;; ++visited) {
        if (visited == listed) {
            failRun(platform::code::PastLimit, rankingSite::listWalkRead);
        }
        readRecord(recordNumberOf(current), recordBuffer, rankingSite::listWalkRead);
        const std::int32_t currentValue = readInt32(recordBuffer, field::rankValue);
        const std::int32_t next = readInt32(recordBuffer, field::nextRanked);
        if (belongsInFront(value, currentValue) && previous == 0) {
            relink(p, head, rankingSite::listHeadRead, rankingSite::listHeadWrite);
            head = p;
            return;
        }
        if (belongsInFront(value, currentValue)) {
            readRecord(recordNumberOf(previous), recordBuffer, rankingSite::listPreviousRead);
            const std::int32_t link = readInt32(recordBuffer, field::nextRanked);
            writeInt32(recordBuffer, field::nextRanked, p);
            writeRecord(recordNumberOf(previous), recordBuffer, rankingSite::listPreviousWrite);
            relink(p, link, rankingSite::listBetweenRead, rankingSite::listBetweenWrite);
            return;
        }
        if (next == ListEnd) {
            relink(current, p, rankingSite::listLastRead, rankingSite::listLastWrite);
            relink(p, ListEnd, rankingSite::listAppendRead, rankingSite::listAppendWrite);
            return;
        }
        previous = current;
        current = next;
    }
}

} // namespace

std::int32_t buildRankedList() {
    std::int32_t head = 0;
    std::int32_t listed = 0;
    platform::host().consoleLine("Sorting...");
    for (std::int32_t p = FirstRankedPlayer; p <= LastRankedPlayer; ++p) {
        readRecord(recordNumberOf(p), recordBuffer, rankingSite::listPlayerRead);
        const std::int32_t value = readInt32(recordBuffer, field::rankValue);
        if (value == NoValue) {
            continue;
        }
        if (head == 0) {
            head = p;
            writeInt32(recordBuffer, field::nextRanked, ListEnd);
            writeRecord(recordNumberOf(p), recordBuffer, rankingSite::listFirstWrite);
            listed = 1;
            continue;
        }
        insert(p, value, head, listed);
        ++listed;
    }
    return head;
}

} // namespace qm
