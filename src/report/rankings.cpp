#include "report/rankings.h"

#include "gamedata/records.h"
#include "ranking/ranking.h"
#include "report/ansi.h"
#include "report/text.h"

#include <string>

namespace qm {

namespace {

constexpr char LineEnd[] = "\r\n";

// A report file's text is gathered and goes out in one write at the close,
// so a report costs a few system calls rather than one per column.
struct ReportFile {
    platform::Handle handle = -1;
    std::string text;
};

struct Reports {
    ReportFile ansi;
    ReportFile plain;

    // The same text to both files, the coloured one first.
    void both(std::string_view text) {
        ansi.text += text;
        plain.text += text;
    }
};

void writeHeading(Reports& reports) {
    reports.both(LineEnd);
    reports.ansi.text += ansiSequence(128) + "-%:%-" + ansiSequence(14) + "  Drennavar  " +
                         ansiSequence(128) + "-%:%-" + LineEnd;
    reports.plain.text += std::string("-%:%-  Drennavar  -%:%-") + LineEnd;
    reports.both(LineEnd);
    reports.ansi.text += ansiSequence(11);
    reports.both(std::string("        Player Rankings") + LineEnd);
    reports.both(LineEnd);
    reports.ansi.text += ansiSequence(13);
    reports.both(std::string("Rank     Value           Ship/Player Name      Team  Type") +
                 LineEnd);
    reports.ansi.text += ansiSequence(7);
    reports.both(std::string("#**#  #**********#    #*********************#  #**#  #**#") +
                 LineEnd);
}

void writeRow(Reports& reports, std::int32_t rank, std::int32_t entry, const GameRecord& player) {
    std::string name(shipName(player));
    name += " #" + intText(entry);
    reports.both(padLeft(intText(rank), 4) +
                 padLeft(intText(readInt32(player, field::rankValue)), 14) + padLeft(name, 27));
    const std::int32_t team = readInt32(player, field::team);
    reports.both(padLeft(team < 0 ? std::string("NONE") : intText(team), 6));
    // The three type tests are made one after the other, so a ship with both
    // flags set gets "  FED" and then a line of its own holding "  KLNG".
    const bool fed = readByte(player, field::isFed) != 0;
    const bool klng = readByte(player, field::isKlng) != 0;
    if (fed) {
        reports.both(std::string("  FED") + LineEnd);
    }
    if (!fed && !klng) {
        reports.both(std::string("  ROM") + LineEnd);
    }
    if (klng) {
        reports.both(std::string("  KLNG") + LineEnd);
    }
}

void writeRows(Reports& reports, std::int32_t head) {
    if (head == 0) {
        return;
    }
    // No list the run links holds more than the 79 ranked players; a longer
    // walk means the file was changed under the run.
    constexpr std::int32_t MostEntries = LastRankedPlayer - FirstRankedPlayer + 1;
    std::int32_t rank = 1;
    for (std::int32_t entry = head; entry != ListEnd;) {
        if (rank > MostEntries) {
            failRun(PastLimitCode, reportSite::walkRead);
        }
        readRecord(recordNumberOf(entry), recordBuffer, reportSite::walkRead);
        if (readInt32(recordBuffer, field::exempt) == 0) {
            writeRow(reports, rank, entry, recordBuffer);
        }
        entry = readInt32(recordBuffer, field::nextRanked);
        rank = static_cast<std::int32_t>(static_cast<std::uint32_t>(rank) + 1u);
    }
}

void finish(const ReportFile& file, Site writeSite, Site closeSite) {
    auto& host = platform::host();
    const auto bytes = std::as_bytes(std::span(file.text));
    const auto result = host.write(file.handle, bytes);
    checkOperation(result.code, writeSite);
    if (result.bytes < bytes.size()) {
        failRun(ShortWriteCode, writeSite);
    }
    checkOperation(host.close(file.handle).code, closeSite);
}

} // namespace

void writeRankings(std::int32_t head) {
    auto& host = platform::host();
    Reports reports;
    checkOperation(host.create(AnsiReportName, reports.ansi.handle).code, reportSite::createAnsi);
    checkOperation(host.create(TextReportName, reports.plain.handle).code, reportSite::createText);
    writeHeading(reports);
    writeRows(reports, head);
    finish(reports.ansi, reportSite::writeAnsi, reportSite::closeAnsi);
    finish(reports.plain, reportSite::writeText, reportSite::closeText);
}

} // namespace qm
