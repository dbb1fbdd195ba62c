#include "views/dry_run.h"

#include "gamedata/data_files.h"
#include "platform/page_names.h"
#include "ranking/ranking.h"
#include "report/picture.h"
#include "report/rankings.h"
#include "report/text.h"
#include "run/history.h"
#include "run/sites.h"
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
    const platform::HostScope scope(files);
    openDataFiles();
    return walkRankedList(head);
}

std::string pageReason(std::uint8_t status, const std::string& file, const std::string& path) {
    switch (status) {
    case code::FileNotFound:
        return "the directory of " + file + " is not found";
    case code::PathNotFound:
        if (platform::nameTooLong(path)) {
            return "the name of " + file + " is too long (" +
                   std::to_string(platform::LongestName) + " bytes a name at most, " +
                   groupedText(static_cast<std::int64_t>(platform::LongestPath)) + " in all)";
        }
        return "a directory on the path to " + file +
               " is not found or is not a directory, or its links go round in a loop";
    case code::AccessDenied:
        return "access to " + file +
               " is denied (a directory, one of the game's files or reports, a name of one of "
               "them in any case, or a directory that cannot be written)";
    case code::InvalidHandle:
        return file + " names a descriptor that is not open for writing";
    case code::ShortWrite:
        return "the disk is full";
    case code::DriveNotReady:
        return "no program reads " + file + " (a FIFO with no reader, or a socket)";
    default:
        return "a general failure writing " + file;
    }
}

std::string reason(const DryRun& run, const SiteEntry& site) {
    const std::string file = site.file;
    if (site.operation == platform::Operation::Replace) {
        const std::string& path = site.site == reportSite::replaceHtml      ? run.pages.html
                                  : site.site == reportSite::replacePicture ? run.board.picture
                                                                            : run.pages.utf8;
        return pageReason(static_cast<std::uint8_t>(run.outcome.status), file, path);
    }
    if (site.site == reportSite::readHistory && run.outcome.status == code::GeneralFailure) {
        return "the last line of " + run.board.history +
               " is not a line qmrank appended (or it could not be read)";
    }
    switch (run.outcome.status) {
    case code::FileNotFound:
        return file + " is missing";
    case code::PathNotFound:
        return "the path to " + file + " is not found";
    case code::TooManyOpenFiles:
        return "too many files are open (see ulimit -n)";
    case code::AccessDenied:
        if (site.operation == platform::Operation::Lock) {
            return "another qmrank is working on the game";
        }
        return "access to " + file +
               " is denied (read-only, a directory, or a link to one of the game's files)";
    case code::ShortRead: {
        const bool players = file == PlayerFileName;
        const std::size_t records = players ? LastRankedPlayer + 1 : SectorCount + 1;
        const std::size_t bytes =
            players ? run.picture.playersBefore.size() : run.picture.sectors.size();
        return file + " is " + groupedText(static_cast<std::int64_t>(bytes)) +
               " bytes; it must hold " + groupedText(static_cast<std::int64_t>(records)) +
               " records of " + std::to_string(RecordSize) + " bytes (" +
               groupedText(static_cast<std::int64_t>(records * RecordSize)) + " bytes)";
    }
    case code::ShortWrite:
        return "the disk is full";
    case code::WriteProtected:
        return "the medium is write-protected";
    case code::DriveNotReady:
        return "the drive is not ready (a FIFO with no reader?)";
    default:
        return "a general failure: an I/O error, or a file or list that never ends";
    }
}

} // namespace

DryRun dryRun(platform::ViewableHost& disk, bool progress, const PageRequest& pages,
              const BoardRequest& board) {
    // No run reads past the last sector, so this much of a data file is all
    // a run can see.
    ViewHost view(disk, progress, static_cast<std::size_t>(SectorCount + 1) * RecordSize);
    RunDetails details;
    DryRun run;
    run.pages = pages;
    run.board = board;
    run.outcome = runQmrank(view, &details, pages, board);
    const auto& copy = view.copy().files;
    const auto file = [](const auto& files, const char* name) {
        const auto found = files.find(name);
        return found == files.end() ? std::vector<std::uint8_t>{} : found->second;
    };
    run.picture.weights = details.weights;
    run.picture.playersBefore = file(view.original(), PlayerFileName);
    run.picture.playersAfter = file(copy, PlayerFileName);
    run.picture.sectors = file(view.original(), SectorFileName);
    run.changedRecords = changedRecords(run.picture.playersBefore, run.picture.playersAfter);
    if (run.outcome.status == 0) {
        const auto ansi = file(copy, AnsiReportName), text = file(copy, TextReportName);
        run.ansi.assign(ansi.begin(), ansi.end());
        run.text.assign(text.begin(), text.end());
        run.picture.list = listOf(view.copy(), details.head);
        run.before = details.before;
        run.historyLine = view.appended();
    }
    return run;
}

std::string failureInWords(const DryRun& run) {
    const SiteEntry* site = run.outcome.site ? findSite(*run.outcome.site) : nullptr;
    if (site == nullptr) {
        return "";
    }
    return std::string("the run would stop ") + site->step + ": " + reason(run, *site);
}

} // namespace qm
