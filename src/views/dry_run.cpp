#include "views/dry_run.h"

#include "failure/failure.h"
#include "failure/sites.h"
#include "gamedata/data_files.h"
#include "ranking/ranking.h"
#include "report/picture.h"
#include "report/rankings.h"
#include "report/text.h"
#include "views/view_host.h"

namespace qm {

namespace {

namespace code = platform::code;

std::size_t changedRecords(const std::vector<std::uint8_t>& before,
                           const std::vector<std::uint8_t>& after) {
    std::size_t changed = 0;
    for (std::size_t at = 0; at < std::min(before.size(), after.size()); at += RecordSize) {
        const auto length = static_cast<std::ptrdiff_t>(std::min(RecordSize, before.size() - at));
        const auto from = static_cast<std::ptrdiff_t>(at);
        changed += !std::equal(before.begin() + from, before.begin() + from + length,
                               after.begin() + from);
    }
    return changed;
}

// The ranked list as the run left it, walked again in a copy of the files.
std::vector<ListEntry> listOf(const platform::MemoryHost& copy, std::int32_t head) {
    platform::MemoryHost files;
    files.files = copy.files;
    return walkRankedList(openDataFiles(files), head);
}

} // namespace

DryRun dryRun(platform::ViewableHost& disk, bool progress, const PageRequest& pages,
              const GameWait& wait, InUse inUse, const BoardRequest& board) {
    // No run reads past the last sector, so this much of a data file is all
    // a run can see.
    ViewHost view(disk, progress, static_cast<std::size_t>(SectorCount + 1) * RecordSize,
                  inUse == InUse::Refuse);
    RunDetails details;
    DryRun run;
    run.pages = pages;
    run.board = board;
    // The views' JSON gives every row's movement, so the board before is
    // counted in every view.
    BoardRequest asked = board;
    asked.baseline = true;
    run.outcome = runQmrank(view, &details, pages, wait, asked);
    run.holder = inUse == InUse::Refuse
                     ? (run.outcome.failure ? run.outcome.failure->holder.words : std::string())
                     : view.inUseNow().value_or(platform::GameHolder{}).words;
    const auto& copy = view.copy().files;
    const auto file = [](const auto& files, const char* name) {
        const auto found = files.find(name);
        return found == files.end() ? std::vector<std::uint8_t>{} : found->second;
    };
    run.picture.weights = details.weights;
    run.picture.weightsFile = details.weightsFile;
    run.picture.weightWarnings = details.weightWarnings;
    run.picture.playersBefore = file(view.original(), PlayerFileName);
    run.picture.playersAfter = file(copy, PlayerFileName);
    run.picture.sectors = file(view.original(), SectorFileName);
    run.changedRecords = changedRecords(run.picture.playersBefore, run.picture.playersAfter);
    if (run.outcome.status == 0) {
        const auto ansi = file(copy, AnsiReportName), text = file(copy, TextReportName);
        run.ansi.assign(ansi.begin(), ansi.end());
        run.text.assign(text.begin(), text.end());
        run.picture.list = listOf(view.copy(), details.head);
        run.bulletin = std::move(details.bulletin);
        run.before = details.before;
        run.historyLine = view.appended();
        run.site = details.site;
        for (const auto& [fifo, onDisk] : view.readerUnknown()) {
            const Site site = fifo == AnsiReportName   ? reportSite::createAnsi
                              : fifo == TextReportName ? reportSite::createText
                                                       : reportSite::openHistory;
            run.cannotTell += std::string(run.cannotTell.empty() ? "" : "; ") +
                              "nothing reads the FIFO " + onDisk +
                              " now, and some program waits to open a FIFO, which may be this "
                              "one or any other; only an open for writing would tell, and a "
                              "dry run opens none. With no reader the run stops with status "
                              "152 at " +
                              locationText(site);
        }
    }
    return run;
}

} // namespace qm
