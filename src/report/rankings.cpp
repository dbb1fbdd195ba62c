#include "report/rankings.h"

#include "gamedata/records.h"
#include "ranking/ranking.h"

#include <string>

namespace qm {

namespace {

// A report file's text is gathered and goes out in one write at the close,
// so a report costs a few system calls rather than one per column.
struct ReportFile {
    platform::Handle handle = -1;
    std::string text;
    std::string onDisk; // the report's name on the disk, where it is there in other case
};

void create(ReportFile& file, const char* name, Site site) {
    platform::Result made = platform::host().create(name, file.handle);
    checkOperation(made, site);
    file.onDisk = made.onDisk();
}

void finish(const ReportFile& file, Site writeSite, Site closeSite) {
    auto& host = platform::host();
    const auto bytes = std::as_bytes(std::span(file.text));
    const auto result = host.write(file.handle, bytes);
    checkOperation(result, writeSite, file.onDisk);
    if (result.bytes < bytes.size()) {
        failRun(platform::code::ShortWrite, writeSite, file.onDisk);
    }
    checkOperation(host.close(file.handle), closeSite, file.onDisk);
}

} // namespace

std::vector<Line> writeRankings(std::int32_t head, std::vector<ListEntry>* entries) {
    ReportFile ansi, plain;
    create(ansi, AnsiReportName, reportSite::createAnsi);
    create(plain, TextReportName, reportSite::createText);
    const auto walked = walkRankedList(head);
    const auto lines = bulletinLines(walked);
    ansi.text = ansiText(lines);
    plain.text = plainText(lines);
    finish(ansi, reportSite::writeAnsi, reportSite::closeAnsi);
    finish(plain, reportSite::writeText, reportSite::closeText);
    if (entries != nullptr) {
        *entries = walked;
    }
    return lines;
}

std::vector<ListEntry> walkRankedList(std::int32_t head) {
    std::vector<ListEntry> entries;
    if (head == 0) {
        return entries;
    }
    // No list the run links holds more than the 79 ranked players; a longer
    // walk means the file was changed under the run.
    constexpr std::int32_t MostEntries = LastRankedPlayer - FirstRankedPlayer + 1;
    std::int32_t rank = 1;
    for (std::int32_t entry = head; entry != ListEnd;) {
        if (rank > MostEntries) {
            failRun(platform::code::PastLimit, reportSite::walkRead);
        }
        readRecord(recordNumberOf(entry), recordBuffer, reportSite::walkRead);
        entries.push_back(ListEntry{rank, entry, recordBuffer});
        entry = readInt32(recordBuffer, field::nextRanked);
        rank = static_cast<std::int32_t>(static_cast<std::uint32_t>(rank) + 1u);
    }
    return entries;
}

std::vector<Line> bulletinLines(const std::vector<ListEntry>& entries) {
    auto lines = headingLines();
    for (const auto& entry : entries) {
        if (hasRow(entry)) {
            const auto row = rowLines(entry);
            lines.insert(lines.end(), row.begin(), row.end());
        }
    }
    return lines;
}

} // namespace qm
