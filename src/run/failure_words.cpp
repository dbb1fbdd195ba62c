#include "run/failure_words.h"

#include "gamedata/data_files.h"
#include "gamedata/game_record.h"
#include "platform/line_end.h"
#include "platform/page_names.h"
#include "ranking/ranking.h"
#include "report/picture.h"
#include "report/text.h"
#include "report/web_pages.h"
#include "run/game_at_rest.h"
#include "run/history.h"
#include "run/sites.h"
#include "weights/weights.h"

namespace qm {

namespace {

namespace code = platform::code;

// Only POSIX has limits of open files and of file size that its user sets.
#ifdef _WIN32
constexpr char TooManyFiles[] = "too many files are open";
constexpr char DiskFull[] = "the disk is full";
std::string besideDiskFull(const std::string&) {
    return DiskFull;
}
constexpr char FreeSpace[] = "free some space on the disk and run again";
constexpr char WithoutAttribute[] = "";
#else
constexpr char TooManyFiles[] = "too many files are open (see ulimit -n)";
constexpr char DiskFull[] =
    "the disk is full, or a file would pass the limit on file size (see ulimit -f)";
std::string besideDiskFull(const std::string& noun) {
    return "the disk is full, or the " + noun +
           " would pass the limit on file size (see ulimit -f)";
}
constexpr char FreeSpace[] = "free some space on the disk, or raise the limit, and run again";
// The attributes that refuse writing a file even to root (chattr +a, +i).
constexpr char AttributeCause[] = "append-only or immutable: see lsattr";
constexpr char WithoutAttribute[] =
    ", without the append-only or immutable attribute (chattr -a -i)";
#endif
using platform::Operation;

// Access denied because another program holds the file without sharing it
// (Windows), whatever else could have refused it.
FailureWords inUse(const std::string& file) {
    return {{},
            "access to " + file + " is denied: it is in use by another program",
            "close the program that has " + file +
                " open, or wait until it is done, and run "
                "again"};
}

// The causes of an access refusal of a file the run writes, as a list in
// words ("a, b, or c"); on POSIX the attributes are among them.
std::string writeCauses(std::vector<std::string_view> causes) {
#ifndef _WIN32
    causes.push_back(AttributeCause);
#endif
    std::string list;
    for (std::size_t at = 0; at < causes.size(); ++at) {
        list += at == 0 ? "" : at + 1 == causes.size() ? ", or " : ", ";
        list += causes[at];
    }
    return list;
}

// The one attribute that refused a file the run writes, where the host told
// it (POSIX); nothing for any other refusal. name: the file as the chattr
// command names it.
std::optional<FailureWords> attributeWords(platform::Refusal refusal, const std::string& file,
                                           const std::string& name) {
    if (refusal != platform::Refusal::Immutable && refusal != platform::Refusal::AppendOnly) {
        return std::nullopt;
    }
    const bool immutable = refusal == platform::Refusal::Immutable;
    return FailureWords{
        {},
        file + (immutable ? " is immutable (lsattr shows the attribute i): no one may change it, "
                            "root neither"
                          : " is append-only (lsattr shows the attribute a): no one may change it "
                            "but at its end, root neither"),
        std::string("take the attribute off with chattr ") + (immutable ? "-i " : "-a ") + name +
            ", and run again"};
}

bool isDataFile(const std::string& file) {
    return file == PlayerFileName || file == SectorFileName || file == PortFileName;
}

// The path given for a file the command line names (a page, the picture, the
// history), by the site table's name for it; empty for any other file.
std::string givenPath(std::string_view file, const PageRequest& pages, const BoardRequest& board) {
    return file == HtmlPageFile   ? pages.html
           : file == Utf8PageFile ? pages.utf8
           : file == PictureFile  ? board.picture
           : file == HistoryFile  ? board.history
                                  : std::string();
}

// The site table's "the --html FILE" as the words name it: with the path the
// sysop gave, "the --html file 'web/rankings.html'", when there is one.
std::string namedAsGiven(std::string_view file, const std::string& path) {
    constexpr std::string_view placeholder = "FILE";
    if (path.empty() || !file.ends_with(placeholder)) {
        return std::string(file);
    }
    return std::string(file.substr(0, file.size() - placeholder.size())) + "file '" + path + "'";
}

// A file beside the game: a page, the picture or the history (noun:
// "page", "picture", "history"). file: as the words name it; path: as it
// was given, for its length.
FailureWords besideWords(std::uint8_t status, const std::string& file, const std::string& path,
                         platform::Refusal refusal, const std::string& noun) {
    const std::string it = "the " + noun;
    switch (status) {
    case code::FileNotFound:
        return {{},
                "the directory of " + file + " is not found",
                "make the directory, or give a " + noun + " path in one that exists"};
    case code::PathNotFound:
        if (refusal == platform::Refusal::NoNewFile) {
            return {{},
                    "the directory of " + file + " takes no new file (as /proc does), and the " +
                        noun + " is written whole as a new file renamed over it",
                    "give " + it + " a path in a directory of ordinary files"};
        }
        if (platform::nameTooLong(path)) {
            return {{},
                    "the name of " + file + " is too long (" +
                        std::to_string(platform::LongestName) + " bytes a name at most, " +
                        groupedText(static_cast<std::int64_t>(platform::LongestPath)) + " in all)",
                    "give " + it + " a shorter path"};
        }
        return {{},
                "a directory on the path to " + file +
                    " is not found or is not a directory, or its links go round in a loop",
                "give " + it + " a path whose directories exist"};
    case code::AccessDenied:
        if (refusal == platform::Refusal::InUse) {
            return inUse(file);
        }
        if (auto attribute = attributeWords(refusal, file, "'" + path + "'")) {
            return *attribute;
        }
        return {{},
                "access to " + file + " is denied (" +
                    writeCauses({"a directory", "a block device, which is never written",
                                 "one of the game's files or reports",
                                 "a name of one of them in any case",
                                 "a directory that cannot be written"}) +
                    ")",
                "give " + it + " a path of its own in a directory the run may write" +
                    WithoutAttribute};
    case code::InvalidHandle:
        return {{},
                file + " names a descriptor that is not open for writing",
                "open the descriptor for writing, or give " + it + " a file"};
    case code::ShortWrite:
        return {{}, besideDiskFull(noun), FreeSpace};
    case code::WriteProtected:
        return {{},
                "the file system of " + file + " is read-only (write-protected)",
                "give " + it + " a path on a file system the run may write"};
    case code::DriveNotReady:
        if (refusal == platform::Refusal::Socket) {
            return {{},
                    file + " is a socket, which no program opens as a file",
                    "give " + it + " a plain file"};
        }
        if (refusal == platform::Refusal::NoReader) {
            return {{},
                    "no program reads " + file + " (a FIFO with no reader)",
                    "start the program that reads it first, or give " + it + " a plain file"};
        }
        return {{},
                "no program reads " + file + " (a FIFO with no reader, or a socket)",
                "a FIFO with no reader: start its reader first; a socket is never written: "
                "give " +
                    it + " a plain file"};
    default:
        return {{}, "a general failure writing " + file, "check the disk and run again"};
    }
}

// The history in the pages' words, but where it is not a page: its last
// line is read back, and it is appended to, so that a read-only one is
// refused too.
FailureWords historyWords(std::uint8_t status, const SiteEntry& site, const std::string& file,
                          const std::string& path, platform::Refusal refusal, LineFault fault) {
    const std::string quoted = "'" + path + "'";
    switch (fault) {
    case LineFault::NoLineEnd:
        return {{},
                file + " does not end with a line end: its last line was cut short or edited",
                "end that line with a line end if it is whole (echo >> " + quoted +
                    "), or remove it (sed -i '$d' " + quoted + "), and run again"};
    case LineFault::Blank:
        return {{},
                "the last line of " + file + " is blank (empty, or spaces only)",
                "remove the blank lines at the end of the history (sed -i '$d' " + quoted +
                    " takes off one), and run again"};
    case LineFault::Foreign:
        return {{},
                "the last line of " + file + " is not a line qmrank appended",
                "give --history a history that qmrank writes, or a new file"};
    case LineFault::None:
        break;
    }
    if (site.site == reportSite::openHistory && status == code::GeneralFailure) {
        return {{},
                "the end of " + file + " could not be read (an I/O error)",
                "check the disk, or give --history a new file"};
    }
    if (status == code::TooManyOpenFiles) {
        return {{}, TooManyFiles, "allow more open files and run again"};
    }
    // Only a history that takes appends alone refuses to be cut back: the
    // sysop must take off the part, which no later run would read.
    if (refusal == platform::Refusal::PartOfLineLeft) {
        return {{},
                besideWords(status, file, path, refusal, "history").reason +
                    "; the part of the line that went out could not be cut off again (the "
                    "history is append-only, see lsattr), so part of a line, without its line "
                    "end, was left at the end of " +
                    file,
                "remove that part before the next run, as the history's last line: chattr -a " +
                    quoted + " && sed -i '$d' " + quoted + " && chattr +a " + quoted};
    }
    if (status == code::AccessDenied && refusal == platform::Refusal::LinkToNothing) {
        return {{},
                file + " is a symbolic link that leads to no file, and the history is never " +
                    "made through a link",
                "make the history where the link leads first, or give --history the path of "
                "the history itself"};
    }
    if (status == code::AccessDenied && refusal != platform::Refusal::InUse) {
        if (auto attribute = attributeWords(refusal, file, "'" + path + "'")) {
            return *attribute;
        }
        return {{},
                "access to " + file + " is denied (" +
                    writeCauses({"read-only", "a directory", "a block device",
                                 "one of the game's files or reports",
                                 "a name of one of them in any case",
                                 "a directory that cannot be written"}) +
                    ")",
                "give --history a file of its own that the user who runs qmrank may read and "
                "write, in a directory it may write" +
                    std::string(WithoutAttribute)};
    }
    return besideWords(status, file, path, refusal, "history");
}

// What a short read tells of the file's length: its bytes when the read got
// some, else that it ends at or before the record read.
FailureWords shortReadWords(const std::string& file, bool players,
                            const std::optional<ShortRecordRead>& read) {
    const std::int64_t records = players ? LastRankedPlayer + 1 : SectorCount + 1;
    const std::string wanted =
        "it must hold " + groupedText(records) + " records of " + std::to_string(RecordSize) +
        " bytes (" + groupedText(records * static_cast<std::int64_t>(RecordSize)) + " bytes)";
    std::string length = file + " is too short";
    if (read && read->fileSize) {
        length = file + " is " + groupedText(*read->fileSize) + " bytes";
    } else if (read && read->bytes > 0) {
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

// file: the site's file by the name it has on the disk.
FailureWords reasonAndAdvice(const RunOutcome& outcome, const SiteEntry& site,
                             const PageRequest& pages, const BoardRequest& board,
                             const std::string& file) {
    const auto status = static_cast<std::uint8_t>(outcome.status);
    if (site.operation == Operation::Replace) {
        return besideWords(status, file, givenPath(site.file, pages, board), outcome.refusal,
                           site.file == PictureFile ? "picture" : "page");
    }
    if (site.site == reportSite::openHistory || site.site == reportSite::appendHistory) {
        return historyWords(status, site, file, board.history, outcome.refusal, outcome.lineFault);
    }
    if (site.site == reportSite::renderPicture) {
        if (status == code::TooManyOpenFiles) {
            return {{}, TooManyFiles, "allow more open files and run again"};
        }
        return {{},
                status == code::FileNotFound
                    ? "the renderer libansilove (libansilove.so.1) is not installed"
                    : "libansilove could not render rankings.ans",
                "install libansilove1, or run without --png"};
    }
    if (site.site == runSite::gameInUse) {
        if (outcome.holder.self) {
            return {{},
                    outcome.holder.words,
                    "start qmrank without that descriptor: no redirection onto a game file "
                    "(such as 3>>PLAYER.QM) in its command, and no game file left open by the "
                    "program that starts it"};
        }
        return {{},
                outcome.holder.words.empty()
                    ? "another program has a game file open for writing or a record locked"
                    : outcome.holder.words,
                outcome.holder.afterWait
                    ? "run qmrank when no caller is in the game, or with a longer --wait"
                    : "run qmrank when no caller is in the game, or with --wait SECONDS"};
    }
    if (!site.operation) {
        return {{},
                "a standard stream was closed and could not be opened on the null device",
                "start qmrank with its standard input, output and error open"};
    }
    // DOS would have found one of them: the sysop must say which.
    if (outcome.refusal == platform::Refusal::SeveralCases) {
        return {{},
                "no file is named " + std::string(site.file) +
                    ", and several differ from it only in case: " + outcome.detail,
                "keep one of them and run again"};
    }
    switch (status) {
    case code::FileNotFound:
        if (isDataFile(site.file)) {
            return {{},
                    file + " is missing",
                    "run qmrank in the game's directory, the one that holds PLAYER.QM, "
                    "SECTOR.QM and PORT.QM"};
        }
        // A report that cannot be made where its name leads.
        if (site.operation == Operation::Create) {
            return {{},
                    file + " cannot be made: its name is a link that leads nowhere, or files "
                           "have its name in other cases and none exactly",
                    "remove the link or the files of other cases, or make the link lead to a "
                    "directory that exists"};
        }
        return {{},
                file + " is missing",
                "put the weights file " + file + " in the game's directory beside PLAYER.QM"};
    case code::PathNotFound:
        return {{}, "the path to " + file + " is not found", "run qmrank in the game's directory"};
    case code::TooManyOpenFiles:
        return {{}, TooManyFiles, "allow more open files and run again"};
    case code::AccessDenied:
        if (outcome.refusal == platform::Refusal::InUse && site.operation != Operation::Lock) {
            return inUse(file);
        }
        if (site.operation == Operation::Lock) {
            return {
                {}, "another qmrank is at work on this game", "wait until it ends, then run again"};
        }
        if (outcome.refusal == platform::Refusal::IsDirectory) {
            return {{},
                    file + " is a directory",
                    site.operation == Operation::Create
                        ? "move the directory " + file +
                              " out of the way, so that the run can "
                              "write the report there"
                        : "put the file " + file +
                              " in place of the directory, from a copy of "
                              "the game"};
        }
        if (auto attribute = attributeWords(outcome.refusal, file, file)) {
            return *attribute;
        }
        if (site.operation == Operation::Create) {
            return {{},
                    "access to " + file + " is denied (" +
                        writeCauses({"read-only", "a directory",
                                     "a link to one of the game's files or to the other report",
                                     "a directory that cannot be written"}) +
                        ")",
                    "make " + file + " a file the user who runs qmrank may write" +
                        WithoutAttribute + ", in a directory it may write"};
        }
        if (site.file == WeightsFileName) {
            return {{},
                    "access to " + file +
                        " is denied (read-only, a directory, or a link to one of the game's "
                        "files)",
                    "make " + file + " a plain file the user who runs qmrank may read"};
        }
        return {{},
                "access to " + file + " is denied (" +
                    writeCauses({"read-only", "a directory", "a link to one of the game's files"}) +
                    ")",
                "make " + file + " a plain file the user who runs qmrank may read and write" +
                    WithoutAttribute};
    case code::ShortRead:
        return shortReadWords(file, site.file == PlayerFileName, outcome.shortRead);
    case code::ShortWrite:
        return {{}, DiskFull, FreeSpace};
    case code::WriteProtected:
#ifdef _WIN32
        return {{},
                "the medium is write-protected",
                "take the write protection off the disk and run again"};
#else
        return {{},
                "the file system of " + file + " is read-only (write-protected)",
                "mount the file system of " + file + " read-write and run again"};
#endif
    case code::DriveNotReady:
        return {{},
                "the drive is not ready (a FIFO with no reader, or a socket, which no "
                "program opens as a file)",
                "put a plain file in place of " + file + " and run again"};
    default:
        return {{},
                "a general failure: an I/O error, or a file or list that never ends",
                "check the disk, and that " + file + " is a plain file of the game"};
    }
}

} // namespace

std::optional<FailureWords> failureWords(const RunOutcome& outcome, const PageRequest& pages,
                                         const BoardRequest& board) {
    const SiteEntry* site = outcome.site ? findSite(*outcome.site) : nullptr;
    if (outcome.status == 0 || site == nullptr) {
        return std::nullopt;
    }
    const std::string file = site->file;
    const std::string given = givenPath(file, pages, board);
    const bool onDisk = !outcome.onDisk.empty() && !file.empty() && given.empty() &&
                        site->operation && site->operation != Operation::Replace;
    const std::string shown = onDisk ? outcome.onDisk : namedAsGiven(file, given);
    FailureWords words = reasonAndAdvice(outcome, *site, pages, board, shown);
    words.step = site->step;
    // The game held by this qmrank itself is in use, but not by another
    // program.
    constexpr std::string_view another = " by another program";
    if (site->site == runSite::gameInUse && outcome.holder.self) {
        if (const auto at = words.step.find(another); at != std::string::npos) {
            words.step.erase(at, another.size());
        }
    }
    if (shown != file) {
        if (const auto at = words.step.find(file); at != std::string::npos) {
            words.step.replace(at, file.size(), shown);
        }
    }
    return words;
}

std::string failureLines(const FailureWords& words, std::string_view speaker, bool foreseen) {
    const std::string who(speaker);
    return platform::withLineEnds(who + ": " + (foreseen ? "the run would stop " : "stopped ") +
                                  words.step + ": " + words.reason + ".\n" + who + ": " +
                                  words.advice + ".\n");
}

std::string completedBreakLines(const BoardRequest& board) {
    return platform::withLineEnds(
        "qmrank: a break came once the run had completed: everything is written, and the run's "
        "line is in " +
        namedAsGiven(HistoryFile, board.history) +
        ".\n"
        "qmrank: do not run qmrank again for this night, or the history will hold it twice.\n");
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
