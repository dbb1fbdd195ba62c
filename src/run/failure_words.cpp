#include "run/failure_words.h"

#include "gamedata/data_files.h"
#include "gamedata/game_record.h"
#include "platform/line_end.h"
#include "ranking/ranking.h"
#include "report/text.h"
#include "report/web_pages.h"
#include "run/sites.h"
#include "weights/weights.h"

namespace qm {

namespace {

using platform::Operation;

bool isDataFile(const std::string& file) {
    return file == PlayerFileName || file == SectorFileName || file == PortFileName;
}

FailureWords pageWords(std::uint8_t status, const std::string& file) {
    switch (status) {
    case 2:
    case 3:
        return {{},
                "the directory of " + file + " is not found",
                "make the directory, or give a page path in one that exists"};
    case 5:
        return {{},
                "access to " + file +
                    " is denied (a directory, one of the game's files or reports, or a directory "
                    "that cannot be written)",
                "give the page a path of its own in a directory the run may write"};
    case ShortWriteCode:
        return {{}, "the disk is full", "free some space on the disk and run again"};
    default:
        return {{}, "a general failure writing " + file, "check the disk and run again"};
    }
}

// What a short read tells of the file's length: its bytes when the read got
// some, else that it ends at or before the record read.
FailureWords shortReadWords(const std::string& file, const std::optional<ShortRead>& read) {
    const bool players = file == PlayerFileName;
    const std::int64_t records = players ? LastRankedPlayer + 1 : SectorCount + 1;
    const std::string wanted = "it must hold " + groupedText(records) + " records of 202 bytes (" +
                               groupedText(records * static_cast<std::int64_t>(RecordSize)) +
                               " bytes)";
    std::string length = file + " is too short";
    if (read && read->bytes > 0) {
        length = file + " is " +
                 groupedText(read->offset + static_cast<std::int64_t>(read->bytes)) + " bytes";
    } else if (read) {
        length = file + " is at most " + groupedText(read->offset) + " bytes";
    }
    return {{},
            length + "; " + wanted,
            "put back " + file +
                " from a copy of the game: this one is cut short or not the "
                "game's"};
}

FailureWords reasonAndAdvice(const RunOutcome& outcome, const SiteEntry& site,
                             const PageRequest& pages) {
    const std::string file = site.file;
    const auto status = static_cast<std::uint8_t>(outcome.status);
    if (site.operation == Operation::Replace) {
        const std::string& path = site.site == reportSite::replaceHtml ? pages.html : pages.utf8;
        return pageWords(status, path.empty() ? file : path);
    }
    if (!site.operation) {
        return {{},
                "a standard stream was closed and could not be opened on the null device",
                "start qmrank with its standard input, output and error open"};
    }
    switch (status) {
    case 2:
        if (isDataFile(file)) {
            return {{},
                    file + " is missing",
                    "run qmrank in the game's directory, the one that holds PLAYER.QM, "
                    "SECTOR.QM and PORT.QM"};
        }
        return {{},
                file + " is missing",
                "put the weights file " + file + " in the game's directory beside PLAYER.QM"};
    case 3:
        return {{}, "the path to " + file + " is not found", "run qmrank in the game's directory"};
    case 4:
        return {
            {}, "too many files are open (see ulimit -n)", "allow more open files and run again"};
    case 5:
        if (site.operation == Operation::Lock) {
            return {
                {}, "another qmrank is at work on this game", "wait until it ends, then run again"};
        }
        if (site.operation == Operation::Create) {
            return {{},
                    "access to " + file +
                        " is denied (read-only, a directory, a link to one of the game's files, "
                        "or a directory that cannot be written)",
                    "make " + file +
                        " a file the user who runs qmrank may write, in a "
                        "directory it may write"};
        }
        return {{},
                "access to " + file +
                    " is denied (read-only, a directory, or a link to one of the game's files)",
                "make " + file + " a plain file the user who runs qmrank may " +
                    (file == WeightsFileName ? "read" : "read and write")};
    case ShortReadCode:
        return shortReadWords(file, outcome.shortRead);
    case ShortWriteCode:
        return {{}, "the disk is full", "free some space on the disk and run again"};
    case 150:
        return {{},
                "the medium is write-protected",
                "take the write protection off the disk and run again"};
    case 152:
        return {{},
                "the drive is not ready (a FIFO with no reader?)",
                "put a plain file in place of " + file + " and run again"};
    default:
        return {{},
                "a general failure: an I/O error, or a file or list that never ends",
                "check the disk, and that " + file + " is a plain file of the game"};
    }
}

} // namespace

std::optional<FailureWords> failureWords(const RunOutcome& outcome, const PageRequest& pages) {
    const SiteEntry* site = outcome.site ? findSite(*outcome.site) : nullptr;
    if (outcome.status == 0 || site == nullptr) {
        return std::nullopt;
    }
    FailureWords words = reasonAndAdvice(outcome, *site, pages);
    words.step = site->step;
    return words;
}

std::string failureLines(const FailureWords& words, std::string_view speaker, bool foreseen) {
    const std::string who(speaker);
    return platform::withLineEnds(who + ": " + (foreseen ? "the run would stop " : "stopped ") +
                                  words.step + ": " + words.reason + ".\n" + who + ": " +
                                  words.advice + ".\n");
}

std::string warningLines(const std::vector<std::string>& warnings, std::string_view speaker) {
    std::string lines;
    for (const auto& warning : warnings) {
        lines += std::string(speaker) + ": warning: " + warning + ".\n";
    }
    return platform::withLineEnds(lines);
}

std::string failureSentence(const FailureWords& words, bool foreseen) {
    std::string advice = words.advice;
    if (!advice.empty() && advice[0] >= 'a' && advice[0] <= 'z') {
        advice[0] = static_cast<char>(advice[0] - 'a' + 'A');
    }
    return std::string(foreseen ? "The run would stop " : "Stopped ") + words.step + ": " +
           words.reason + ". " + advice + ".";
}

} // namespace qm
