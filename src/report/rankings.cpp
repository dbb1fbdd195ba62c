#include "report/rankings.h"

#include "gamedata/records.h"
#include "ranking/ranking.h"

#include <iterator>
#include <string>
#include <utility>

namespace qm {

namespace {

// A report file's text is gathered and goes out in one write at the close,
// so a report costs a few system calls rather than one per column.
struct ReportFile {
    platform::Handle handle = -1;
    std::string text;
    std::string onDisk; // the report's name on the disk, where it is there in other case
};

void create(platform::Host& host, ReportFile& file, const char* name, Site site) {
    const platform::Result made = host.create(name, file.handle);
    checkOperation(made, site);
    file.onDisk = made.onDisk();
}

void finish(platform::Host& host, const ReportFile& file, Site writeSite, Site closeSite) {
    const auto bytes = std::as_bytes(std::span(file.text));
    const auto result = host.write(file.handle, bytes);
    checkOperation(result, writeSite, file.onDisk);
    if (result.bytes < bytes.size()) {
        failRun(platform::code::ShortWrite, writeSite, file.onDisk);
    }
    checkOperation(host.close(file.handle), closeSite, file.onDisk);
}

} // namespace

std::vector<Line> writeRankings(const OpenGame& game, std::int32_t head,
                                std::vector<ListEntry>* entries) {
    auto& host = *game.host;
    ReportFile ansi, plain;
    create(host, ansi, AnsiReportName, reportSite::createAnsi);
    create(host, plain, TextReportName, reportSite::createText);
    auto walked = walkRankedList(game, head);
    const auto lines = bulletinLines(walked);
    ansi.text = ansiText(lines);
    plain.text = plainText(lines);
    finish(host, ansi, reportSite::writeAnsi, reportSite::closeAnsi);
    finish(host, plain, reportSite::writeText, reportSite::closeText);
    if (entries != nullptr) {
        *entries = std::move(walked);
    }
    return lines;
}

std::vector<ListEntry> walkRankedList(const OpenGame& game, std::int32_t head) {
    std::vector<ListEntry> entries;
    if (head == 0) {
        return entries;
    }
    // No list the run links holds more than the 79 ranked players; a longer
    // walk means the file was changed under the run.
    constexpr std::int32_t MostEntries = LastRankedPlayer - FirstRankedPlayer + 1;
    std::int32_t rank = 1;
    GameRecord record;
    for (std::int32_t entry = head; entry != ListEnd;) {
        if (rank > MostEntries) {
            failRun(platform::code::PastLimit, reportSite::walkRead);
        }
        readRecord(game, recordNumberOf(entry), record, reportSite::walkRead);
        entries.push_back(ListEntry{rank, entry, record});
        entry = readInt32(record, field::nextRanked);
        rank = static_cast<std::int32_t>(static_cast<std::uint32_t>(rank) + 1u);
    }
    return entries;
}

std::vector<Line> bulletinLines(const std::vector<ListEntry>& entries) {
    auto lines = headingLines();
    for (const auto& entry : entries) {
        if (hasRow(entry)) {
            auto row = rowLines(entry);
            lines.insert(lines.end(), std::make_move_iterator(row.begin()),
                         std::make_move_iterator(row.end()));
        }
    }
    return lines;
}

} // namespace qm
