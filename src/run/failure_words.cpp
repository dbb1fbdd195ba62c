#include "run/failure_words.h"

#include "gamedata/data_files.h"
#include "gamedata/game_record.h"
#include "platform/line_end.h"
#include "platform/page_names.h"
#include "platform/visible_text.h"
#include "ranking/ranking.h"
#include "report/picture.h"
#include "report/text.h"
#include "report/web_pages.h"
#include "run/game_at_rest.h"
#include "run/history.h"
#include "run/site_build.h"
#include "run/sites.h"
#include "weights/weights.h"

namespace qm {

namespace {

namespace code = platform::code;
using platform::Refusal;

// What a failure's file is, by its site: the words differ by kind more than
// by file.
enum Kind : std::uint16_t {
    GameFile = 1 << 0,     // a data file (PLAYER.QM, SECTOR.QM, PORT.QM)
    GameLock = 1 << 1,     // the lock of the game on PLAYER.QM
    WeightsFile = 1 << 2,  // warcond.dat
    ReportCreate = 1 << 3, // a report as it is created
    Report = 1 << 4,       // a report written or closed
    Page = 1 << 5,         // --html FILE, --utf8 FILE, a bulletin's FILE
    Picture = 1 << 6,      // --png FILE
    History = 1 << 7,      // --history FILE
    Renderer = 1 << 8,     // libansilove, for the picture
    GameInUse = 1 << 9,    // another program at work on the game
    Streams = 1 << 10,     // a closed standard stream
    Memory = 1 << 11,      // memory ran out
    OpenFiles = 1 << 12,   // the files the run needs at once, against the limit
    SiteDir = 1 << 13,     // --site DIR
    League = 1 << 14,      // --league-packet DIR, --league-key KEYFILE
};
constexpr std::uint16_t GameKinds = GameFile | GameLock | WeightsFile | ReportCreate | Report;
constexpr std::uint16_t Beside = Page | Picture | History;

// What else a row asks of the failure beside its kind, code and refusal.
enum class When : std::uint8_t {
    Always,
    NameTooLong,   // the path as given is longer than a file system takes
    HistoryEnd,    // at the history's opening, which reads its end
    NoLineEnd,     // the history's last line has no line end
    Blank,         // the history's last line is blank
    Foreign,       // the history's last line is not one of this program's
    HeldBySelf,    // the game is held by this qmrank's own descriptor
    HeldAfterWait, // still held once --wait ran out
    LoaderSaid,    // the loader said why it could not load the renderer
    LeagueBox,     // at the league's outbound box, before the game is opened
    LeagueKey,     // at the league's key, before the game is opened
    LeagueSent,    // at the league's sequence number, once the run is complete
    Strangers,     // the site's directory holds what the site does not write
    Closing,       // at a close, which reads nothing
};

constexpr std::uint32_t bit(Refusal refusal) {
    return 1u << static_cast<unsigned>(refusal);
}

// One sentence pair. code 0 and refusals 0 match any; the first row that
// matches gives the words. In the words, {file} is the file as named,
// {path} the path as given, quoted; {noun} "page", "picture" or "history";
// {detail} what the host said beyond the code; the rest are below.
struct Row {
    std::uint16_t kinds;
    std::uint8_t code;
    std::uint32_t refusals;
    When when;
    const char* reason;
    const char* advice;
};

const Row Rows[] = {
    // The history, where it differs from the other files beside the game:
    // its last line is read back, and it is appended to.
    {History, 0, 0, When::NoLineEnd,
     "{file} does not end with a line end: its last line was cut short or edited",
     "end that line with a line end if it is whole (echo >> {path}), or remove it (sed -i '$d' "
     "{path}), and run again"},
    {History, 0, 0, When::Blank, "the last line of {file} is blank (empty, or spaces only)",
     "remove the blank lines at the end of the history (sed -i '$d' {path} takes off one), and "
     "run again"},
    {History, 0, 0, When::Foreign,
     "{file} is not a history that qmrank writes: its end is not a line qmrank appended",
     "give --history a history that qmrank writes, or a new file"},
    {History, code::GeneralFailure, 0, When::HistoryEnd,
     "the end of {file} could not be read (an I/O error)",
     "check the disk, or give --history a new file"},
    {Beside, code::TooManyOpenFiles, 0, When::Always, "{tooManyFiles}",
     "allow more open files and run again"},
    // Only a history that takes appends alone refuses to be cut back: the
    // sysop must take off the part, which no later run would read.
    {History, 0, bit(Refusal::PartOfLineLeft), When::Always,
     "{beside}; the part of the line that went out could not be cut off again (the history is "
     "append-only, see lsattr), so part of a line, without its line end, was left at the end of "
     "{file}",
     "remove that part before the next run, as the history's last line: chattr -a {path} && sed "
     "-i '$d' {path} && chattr +a {path}"},
    // Its sync failed, but a line that another game's run appended after it
    // holds it in: the lines after the words say so.
    {History, 0, bit(Refusal::LineStays), When::Always,
     "{beside}, as the run's line, already whole in {file}, was synced; another game's run "
     "had appended a line after it, so it was not cut off again",
     "check the disk"},
    {History, code::AccessDenied, bit(Refusal::LinkToNothing), When::Always,
     "{file} is a symbolic link that leads to no file, and the history is never made through a "
     "link",
     "make the history where the link leads first, or give --history the path of the history "
     "itself"},
    {Beside, code::AccessDenied, bit(Refusal::InUse), When::Always, "{inUse}", "{inUseAdvice}"},
    {Beside, code::AccessDenied, bit(Refusal::Immutable), When::Always, "{immutable}",
     "take the attribute off with chattr -i {path}, and run again"},
    {Beside, code::AccessDenied, bit(Refusal::AppendOnly), When::Always, "{appendOnly}",
     "take the attribute off with chattr -a {path}, and run again"},
    {Beside, code::AccessDenied, bit(Refusal::DirectoryAppendOnly), When::Always,
     "the directory of {file} is append-only (lsattr -d shows the attribute a): a new file can be "
     "made in it but never renamed over the {noun} nor removed, and the {noun} is written whole "
     "as a new file renamed over it",
     "take the attribute off the directory of {path} with chattr -a, or give the {noun} a path in "
     "another directory"},
    // The one cause of a history refused, where the run could tell it.
    {History, code::AccessDenied, bit(Refusal::GameFile), When::Always,
     "{file} is one of the game's files or reports, or a name that a later run would take for "
     "one",
     "give --history a file of its own, apart from the game's files and reports"},
    {History, code::AccessDenied, bit(Refusal::IsDirectory), When::Always, "{file} is a directory",
     "give --history the path of a file in that directory, or of a new one"},
    {History, code::AccessDenied, bit(Refusal::BlockDevice), When::Always,
     "{file} is a block device, which is never written", "give --history a plain file"},
    {History, code::AccessDenied, bit(Refusal::ReadOnly), When::Always,
     "{file} is read-only: the user who runs qmrank may not write it",
     "let that user write the history, or give --history a file of its own"},
    {History, code::AccessDenied, bit(Refusal::DirectoryNotWritable), When::Always,
     "{file} is not there, and the user who runs qmrank may not make a file in its directory",
     "give --history a path in a directory that user may write, or make the history there "
     "first"},
    {History, code::AccessDenied, 0, When::Always, "access to {file} is denied ({historyCauses})",
     "give --history a file of its own that the user who runs qmrank may read and write, in a "
     "directory it may write{withoutAttribute}"},

    // The files beside the game: the pages, the picture and the history.
    {Beside, code::FileNotFound, 0, When::Always, "the directory of {file} is not found",
     "make the directory, or give a {noun} path in one that exists"},
    {Beside, code::PathNotFound, bit(Refusal::NoNewFile), When::Always,
     "the directory of {file} takes no new file (as /proc does), and the {noun} is written whole "
     "as a new file renamed over it",
     "give the {noun} a path in a directory of ordinary files"},
    {Beside, code::PathNotFound, 0, When::NameTooLong,
     "the name of {file} is too long ({longestName} bytes a name at most, {longestPath} in all)",
     "give the {noun} a shorter path"},
    {Beside, code::PathNotFound, 0, When::Always,
     "a directory on the path to {file} is not found or is not a directory, or its links go round "
     "in a loop",
     "give the {noun} a path whose directories exist"},
    // The one cause of a page or picture refused, where the run could tell it.
    {Page | Picture, code::AccessDenied, bit(Refusal::IsDirectory), When::Always,
     "{file} is a directory", "give the {noun} the path of a file in that directory"},
    {Page | Picture, code::AccessDenied, bit(Refusal::BlockDevice), When::Always,
     "{file} is a block device, which is never written",
     "give the {noun} a path of its own, a plain file"},
    {Beside, code::AccessDenied, 0, When::Always, "access to {file} is denied ({besideCauses})",
     "give the {noun} a path of its own in a directory the run may write{withoutAttribute}"},
    {Beside, code::InvalidHandle, 0, When::Always,
     "{file} names a descriptor that is not open for writing",
     "open the descriptor for writing, or give the {noun} a file"},
    {Beside, code::ShortWrite, 0, When::Always, "{besideDiskFull}", "{freeSpace}"},
    {Beside, code::WriteProtected, 0, When::Always,
     "the file system of {file} is read-only (write-protected)",
     "give the {noun} a path on a file system the run may write"},
    {Beside, code::DriveNotReady, bit(Refusal::Socket), When::Always,
     "{file} is a socket, which no program opens as a file", "give the {noun} a plain file"},
    {Beside, code::DriveNotReady, bit(Refusal::NoReader), When::Always,
     "no program reads {file} (a FIFO with no reader)",
     "start the program that reads it first, or give the {noun} a plain file"},
    {Beside, code::DriveNotReady, 0, When::Always,
     "no program reads {file} (a FIFO with no reader, or a socket)",
     "a FIFO with no reader: start its reader first; a socket is never written: give the {noun} "
     "a plain file"},
    {Beside, 0, 0, When::Always, "a general failure writing {file}",
     "check the disk and run again"},

    // The site, built beside DIR and swapped in.
    {SiteDir, code::AccessDenied, 0, When::Strangers,
     "{file} holds {detail}, which the site does not write: the site is swapped in whole and "
     "would take them away",
     "the site needs a directory of its own: give --site a missing or empty directory, or one "
     "that holds only the site, and keep other files elsewhere"},
    {SiteDir, code::AccessDenied, 0, When::Always,
     "{file} cannot take the site: it is the game's directory or holds it, holds a file by the "
     "name of one of the game's files or reports, holds the history or another file of the run, "
     "is not a directory, or the run may not make a directory beside it or read the history "
     "(a FIFO or a device is never read back)",
     "give --site a directory of the site's own, outside the game's directory, whose parent "
     "the user who runs qmrank may write, with --history a plain file outside it"},
    {SiteDir, code::FileNotFound, 0, When::Always,
     "the directory that holds {file}, or the history, is not found",
     "make the directory that is to hold the site, and run again"},
    {SiteDir, code::PathNotFound, 0, When::Always,
     "a directory on the path to {file} is not found or is not a directory",
     "give --site a path whose directories exist"},
    {SiteDir, code::ShortWrite, 0, When::Always,
     "the disk of {file} is full: the site was not swapped in, and {file} is as it was",
     "free some space on that disk and run again"},
    {SiteDir, 0, 0, When::Always,
     "a general failure building {file}: the site was not swapped in, and {file} is as it was",
     "check the disk and run again"},

    // The renderer of the picture, the game in use, the standard streams.
    {Renderer, code::TooManyOpenFiles, 0, When::Always, "{tooManyFiles}",
     "allow more open files and run again"},
    // The library found, but the loader stopped on the way: its words say
    // what it met.
    {Renderer, code::FileNotFound, 0, When::LoaderSaid,
     "libansilove is installed, but a library it needs is not: the loader said \"{detail}\"",
     "install the package that holds the library the loader names, or run without --png"},
    {Renderer, code::OutOfMemory, 0, When::LoaderSaid,
     "the address space is too small to load libansilove and the libraries it needs (see "
     "ulimit -v): the loader said \"{detail}\"",
     "raise the limit on the address space (ulimit -v), or run without --png"},
    {Renderer, 0, 0, When::LoaderSaid,
     "the loader could not load libansilove: it said \"{detail}\"",
     "reinstall libansilove1 and the libraries it needs, or run without --png"},
    {Renderer, code::OutOfMemory, 0, When::Always,
     "memory ran out as libansilove rendered rankings.ans (a limit on the address space, see "
     "ulimit -v, or a machine short of memory)",
     "raise the limit or free some memory, or run without --png"},
    {Renderer, code::FileNotFound, 0, When::Always,
     "the renderer libansilove (libansilove.so.1) is not installed",
     "install libansilove1, or run without --png"},
    {Renderer, 0, 0, When::Always, "libansilove could not render rankings.ans",
     "install libansilove1, or run without --png"},
    {GameInUse, 0, 0, When::HeldBySelf, "{holder}",
     "start qmrank without that descriptor: no redirection onto a game file (such as "
     "3>>PLAYER.QM) in its command, and no game file left open by the program that starts it"},
    {GameInUse, 0, 0, When::HeldAfterWait, "{holder}",
     "run qmrank when no caller is in the game, or with a longer --wait"},
    {GameInUse, 0, 0, When::Always, "{holder}",
     "run qmrank when no caller is in the game, or with --wait SECONDS"},
    {Memory, 0, 0, When::Always,
     "the system gave the run no more memory (a limit on its address space, see ulimit -v, or "
     "a machine short of memory)",
     "raise the limit or free some memory, and run again"},
    {OpenFiles, 0, 0, When::Always,
     "{tooManyFiles}: fewer are left than the run needs open at once once it changes the game",
     "allow more open files and run again"},
    {Streams, 0, 0, When::Always,
     "a standard stream was closed and could not be opened on the null device",
     "start qmrank with its standard input, output and error open"},

    // The league's packet: what stopped it is the league's own to say.
    {League, 0, 0, When::LeagueBox, "{leagueWhy}",
     "give --league-packet the mailer's outbound box for the hub, a directory the user who runs "
     "qmrank may write"},
    {League, 0, 0, When::LeagueKey, "{leagueWhy}",
     "give --league-key the key that qmrank-league keygen made for this BBS, in a directory the "
     "user who runs qmrank may write, with the .state file beside it as qmrank-league wrote it"},
    {League, 0, 0, When::LeagueSent, "{leagueWhy}",
     "the game and the reports are complete and no packet was sent: let the user who runs qmrank "
     "write the key's .state file, and the next run sends its board"},
    {League, 0, 0, When::Always, "{leagueWhy}",
     "the game and the reports are complete and no packet was sent (its sequence number is "
     "taken; the hub takes the next one): let the user who runs qmrank write the outbound box, "
     "and the next run sends its board"},

    // The game's own files and the reports. DOS would have found one of
    // several names in other cases: the sysop must say which.
    {GameKinds, 0, bit(Refusal::SeveralCases), When::Always,
     "no file is named {name}, and several differ from it only in case: {detail}",
     "keep one of them and run again"},
    {GameFile | GameLock, code::FileNotFound, 0, When::Always, "{file} is missing",
     "run qmrank in the game's directory, the one that holds PLAYER.QM, SECTOR.QM and PORT.QM"},
    // A report that cannot be made where its name leads.
    {ReportCreate, code::FileNotFound, 0, When::Always,
     "{file} cannot be made: its name is a link that leads nowhere, or files have its name in "
     "other cases and none exactly",
     "remove the link or the files of other cases, or make the link lead to a directory that "
     "exists"},
    {GameKinds, code::FileNotFound, 0, When::Always, "{file} is missing",
     "put the weights file {file} in the game's directory beside PLAYER.QM"},
    {GameKinds, code::PathNotFound, 0, When::Always, "the path to {file} is not found",
     "run qmrank in the game's directory"},
    {GameKinds, code::TooManyOpenFiles, 0, When::Always, "{tooManyFiles}",
     "allow more open files and run again"},
    {GameKinds & ~GameLock, code::AccessDenied, bit(Refusal::InUse), When::Always, "{inUse}",
     "{inUseAdvice}"},
    {GameLock, code::AccessDenied, bit(Refusal::ForeignReadLock), When::Always,
     "a program other than qmrank holds a read lock on the byte of {file} where qmrank takes its "
     "run lock",
     "end that program, or have it lock no byte past the records, then run again"},
    {GameLock, code::AccessDenied, 0, When::Always, "another qmrank is at work on this game",
     "wait until it ends, then run again"},
    {ReportCreate, code::AccessDenied, bit(Refusal::IsDirectory), When::Always,
     "{file} is a directory",
     "move the directory {file} out of the way, so that the run can write the report there"},
    {GameKinds, code::AccessDenied, bit(Refusal::IsDirectory), When::Always,
     "{file} is a directory",
     "put the file {file} in place of the directory, from a copy of the game"},
    {GameKinds, code::AccessDenied, bit(Refusal::Immutable), When::Always, "{immutable}",
     "take the attribute off with chattr -i {file}, and run again"},
    {GameKinds, code::AccessDenied, bit(Refusal::AppendOnly), When::Always, "{appendOnly}",
     "take the attribute off with chattr -a {file}, and run again"},
    {ReportCreate, code::AccessDenied, 0, When::Always,
     "access to {file} is denied ({createCauses})",
     "make {file} a file the user who runs qmrank may write{withoutAttribute}, in a directory it "
     "may write"},
    {WeightsFile, code::AccessDenied, 0, When::Always,
     "access to {file} is denied (read-only, a directory, or a link to one of the game's files)",
     "make {file} a plain file the user who runs qmrank may read"},
    {GameKinds, code::AccessDenied, 0, When::Always, "access to {file} is denied ({gameCauses})",
     "make {file} a plain file the user who runs qmrank may read and write{withoutAttribute}"},
    {GameKinds, code::ShortRead, 0, When::Always, "{length}; {wanted}",
     "put back {file} from a copy of the game: this one is cut short or not the game's"},
    {GameKinds, code::ShortWrite, 0, When::Always, "{diskFull}", "{freeSpace}"},
    {GameKinds, code::WriteProtected, 0, When::Always, "{writeProtected}",
     "{writeProtectedAdvice}"},
    {GameKinds, code::DriveNotReady, 0, When::Always,
     "the drive is not ready (a FIFO with no reader, or a socket, which no program opens as a "
     "file)",
     "put a plain file in place of {file} and run again"},
    // A close reads nothing: only what it writes back can fail there.
    {GameKinds, code::GeneralFailure, 0, When::Closing,
     "a general failure: an I/O error as {file} was closed, as the disk or a network file "
     "system wrote back what the run had written",
     "check the disk, and that {file} is a plain file of the game"},
    {GameKinds, 0, 0, When::Always,
     "a general failure: an I/O error, or a file or list that never ends",
     "check the disk, and that {file} is a plain file of the game"},
};

// The causes of an access refusal of a file the run writes, as a list in
// words ("a, b, or c"); where the system has them, its attributes are among
// them.
std::string causesText(std::vector<std::string_view> causes, const SystemWords& system) {
    if (*system.attributeCause != '\0') {
        causes.push_back(system.attributeCause);
    }
    std::string list;
    for (std::size_t at = 0; at < causes.size(); ++at) {
        list += at == 0 ? "" : at + 1 == causes.size() ? ", or " : ", ";
        list += causes[at];
    }
    return list;
}

bool isDataFile(std::string_view file) {
    return file == PlayerFileName || file == SectorFileName || file == PortFileName;
}

Kind kindOf(const SiteEntry& site) {
    const std::string_view file = site.file;
    if (site.site == runSite::gameInUse) {
        return GameInUse;
    }
    if (site.site == runSite::openFiles) {
        return OpenFiles;
    }
    if (site.site == reportSite::renderPicture || site.site == reportSite::loadRenderer) {
        return Renderer;
    }
    if (site.site == runSite::memory) {
        return Memory;
    }
    if (file == SiteDirectory) {
        return SiteDir;
    }
    if (file == LeagueBoxFile || file == LeagueKeyFile) {
        return League;
    }
    if (!site.operation) {
        return Streams;
    }
    if (site.operation == platform::Operation::Replace ||
        site.operation == platform::Operation::CheckReplace) {
        return file == PictureFile ? Picture : Page;
    }
    if (file == HistoryFile) {
        return History;
    }
    if (site.operation == platform::Operation::Lock) {
        return GameLock;
    }
    if (isDataFile(file)) {
        return GameFile;
    }
    if (file == WeightsFileName) {
        return WeightsFile;
    }
    return site.operation == platform::Operation::Create ? ReportCreate : Report;
}

// The path given for a file the command line names (a page, the picture, the
// history), by the site table's name for it; empty for any other file.
std::string givenPath(std::string_view file, const PageRequest& pages, const BoardRequest& board) {
    for (const auto& kind : pageKinds()) {
        if (file == kind.siteFile) {
            return pages.*kind.file;
        }
    }
    return file == PictureFile     ? board.picture
           : file == HistoryFile   ? board.history
           : file == SiteDirectory ? board.site
                                   : std::string();
}

// A path as given, in quotes, as the words show it.
std::string quoted(std::string_view path) {
    std::string text = "'";
    text += platform::shownArgument(path);
    text += '\'';
    return text;
}

// The site table's "the --html FILE" as the words name it: with the path the
// sysop gave, "the --html file 'web/rankings.html'", when there is one.
std::string namedAsGiven(std::string_view file, const std::string& path) {
    for (const std::string_view placeholder : {"FILE", "DIR"}) {
        if (!path.empty() && file.ends_with(placeholder)) {
            return std::string(file.substr(0, file.size() - placeholder.size())) +
                   (placeholder == "DIR" ? "directory " : "file ") + quoted(path);
        }
    }
    return std::string(file);
}

// A failure as the table looks it up.
struct Facts {
    const RunFailure& failure;
    const SiteEntry& site;
    Kind kind;
    std::string file; // as the words name it
    std::string path; // as it was given, for a file the command line names
    const SystemWords& system;
};

bool holds(When when, const Facts& facts) {
    const auto& failure = facts.failure;
    switch (when) {
    case When::Always:
        return true;
    case When::NameTooLong:
        return platform::nameTooLong(facts.path);
    case When::HistoryEnd:
        return facts.site.site == reportSite::openHistory;
    case When::NoLineEnd:
        return failure.lineFault == LineFault::NoLineEnd;
    case When::Blank:
        return failure.lineFault == LineFault::Blank;
    case When::Foreign:
        return failure.lineFault == LineFault::Foreign;
    case When::HeldBySelf:
        return failure.holder.self;
    case When::HeldAfterWait:
        return failure.holder.afterWait;
    case When::LoaderSaid:
        return !failure.detail.empty();
    case When::LeagueBox:
        return facts.site.site == reportSite::openLeagueBox;
    case When::LeagueKey:
        return facts.site.site == reportSite::readLeagueKey;
    case When::LeagueSent:
        return facts.site.site == reportSite::takeLeagueSequence;
    case When::Strangers:
        return facts.site.site == reportSite::lookSite && !failure.detail.empty();
    case When::Closing:
        return facts.site.operation == platform::Operation::Close;
    }
    return false;
}

// The first row for the facts among the rows of kinds.
const Row* rowFor(const Facts& facts, std::uint16_t kinds) {
    const auto status = facts.failure.code;
    for (const auto& row : Rows) {
        if ((row.kinds & facts.kind) != 0 && (row.kinds & kinds) == kinds &&
            (row.code == 0 || row.code == status) &&
            (row.refusals == 0 || (row.refusals & bit(facts.failure.refusal)) != 0) &&
            holds(row.when, facts)) {
            return &row;
        }
    }
    return nullptr;
}

std::string expanded(const char* words, const Facts& facts);

// What a short read tells of the file's length: its bytes when the read got
// some, else that it ends at or before the record read.
std::string lengthText(const Facts& facts) {
    const auto& read = facts.failure.shortRead;
    if (read && read->fileSize) {
        return facts.file + " is " + groupedText(*read->fileSize) + " bytes";
    }
    if (read && read->bytes > 0) {
        return facts.file + " is " +
               groupedText(read->offset + static_cast<std::int64_t>(read->bytes)) + " bytes";
    }
    if (read) {
        return facts.file + " is at most " + groupedText(read->offset) + " bytes";
    }
    return facts.file + " is too short";
}

std::string wantedText(const Facts& facts) {
    const bool players = std::string_view(facts.site.file) == PlayerFileName;
    const std::int64_t records = players ? LastRankedPlayer + 1 : SectorCount + 1;
    return "it must hold " + groupedText(records) + " records of " + std::to_string(RecordSize) +
           " bytes (" + groupedText(records * static_cast<std::int64_t>(RecordSize)) + " bytes)";
}

// The value of each word in braces of a row, for these facts: only the one
// asked for is made.
std::string valueOf(std::string_view key, const Facts& facts) {
    using Value = std::string (*)(const Facts&);
    static constexpr std::pair<std::string_view, Value> values[] = {
        {"{beside}", // the history's words as any file beside the game's
         [](const Facts& f) {
             const Row* row = rowFor(f, Beside);
             return row != nullptr ? expanded(row->reason, f) : std::string();
         }},
        {"{file}", [](const Facts& f) { return f.file; }},
        {"{path}", [](const Facts& f) { return quoted(f.path); }},
        {"{noun}",
         [](const Facts& f) {
             return std::string(f.kind == Picture   ? "picture"
                                : f.kind == History ? "history"
                                                    : "page");
         }},
        {"{name}", [](const Facts& f) { return std::string(f.site.file); }},
        {"{detail}", [](const Facts& f) { return f.failure.detail; }},
        {"{leagueWhy}",
         [](const Facts& f) {
             return f.failure.detail.empty() ? std::string(f.site.file) + " cannot be used"
                                             : f.failure.detail;
         }},
        {"{holder}",
         [](const Facts& f) {
             return f.failure.holder.words.empty()
                        ? std::string("another program has a game file open for writing or a "
                                      "record locked")
                        : f.failure.holder.words;
         }},
        {"{length}", lengthText},
        {"{wanted}", wantedText},
        {"{longestName}", [](const Facts&) { return std::to_string(platform::LongestName); }},
        {"{longestPath}",
         [](const Facts&) {
             return groupedText(static_cast<std::int64_t>(platform::LongestPath));
         }},
        {"{besideCauses}",
         [](const Facts& f) {
             return causesText({"a directory", "a block device, which is never written",
                                "one of the game's files or reports",
                                "a name of one of them in any case",
                                "a directory that cannot be written"},
                               f.system);
         }},
        {"{historyCauses}",
         [](const Facts& f) {
             return causesText({"read-only", "a directory", "a block device",
                                "one of the game's files or reports",
                                "a name of one of them in any case",
                                "a directory that cannot be written"},
                               f.system);
         }},
        {"{createCauses}",
         [](const Facts& f) {
             return causesText({"read-only", "a directory",
                                "a link to one of the game's files or to the other report",
                                "a directory that cannot be written"},
                               f.system);
         }},
        {"{gameCauses}",
         [](const Facts& f) {
             return causesText({"read-only", "a directory", "a link to one of the game's files"},
                               f.system);
         }},
    };
    for (const auto& [name, value] : values) {
        if (key == name) {
            return value(facts);
        }
    }
    const SystemWords& system = facts.system;
    // Words that hold words in braces themselves.
    const std::pair<std::string_view, const char*> words[] = {
        {"{tooManyFiles}", system.tooManyFiles},
        {"{diskFull}", system.diskFull},
        {"{besideDiskFull}", system.besideDiskFull},
        {"{freeSpace}", system.freeSpace},
        {"{withoutAttribute}", system.withoutAttribute},
        {"{writeProtected}", system.writeProtected},
        {"{writeProtectedAdvice}", system.writeProtectedAdvice},
        {"{inUse}", "access to {file} is denied: it is in use by another program"},
        {"{inUseAdvice}",
         "close the program that has {file} open, or wait until it is done, and run again"},
        {"{immutable}",
         "{file} is immutable (lsattr shows the attribute i): no one may change it, root neither"},
        {"{appendOnly}", "{file} is append-only (lsattr shows the attribute a): no one may change "
                         "it but at its end, root neither"},
    };
    for (const auto& [name, value] : words) {
        if (key == name) {
            return expanded(value, facts);
        }
    }
    return std::string(key);
}

// words with each word in braces replaced by its value.
std::string expanded(const char* words, const Facts& facts) {
    std::string text;
    for (std::string_view rest = words; !rest.empty();) {
        const auto open = rest.find('{');
        const auto close = open == std::string_view::npos ? open : rest.find('}', open);
        if (close == std::string_view::npos) {
            text += rest;
            break;
        }
        text += rest.substr(0, open);
        text += valueOf(rest.substr(open, close - open + 1), facts);
        rest.remove_prefix(close + 1);
    }
    return text;
}

} // namespace

const SystemWords& systemWords(System system) {
    static const SystemWords posix{
        "too many files are open (see ulimit -n)",
        "the disk is full, or a file would pass the limit on file size (see ulimit -f)",
        "the disk is full, or the {noun} would pass the limit on file size (see ulimit -f)",
        "free some space on the disk, or raise the limit, and run again",
        "append-only or immutable: see lsattr",
        ", without the append-only or immutable attribute (chattr -a -i)",
        "the file system of {file} is read-only (write-protected)",
        "mount the file system of {file} read-write and run again",
    };
    // Windows has no limits of open files and of file size that its user
    // sets, and no attributes that refuse writing a file to everyone.
    static const SystemWords windows{
        "too many files are open",
        "the disk is full",
        "the disk is full",
        "free some space on the disk and run again",
        "",
        "",
        "the medium is write-protected",
        "take the write protection off the disk and run again",
    };
    return system == System::Windows ? windows : posix;
}

std::optional<FailureWords> failureWords(const RunOutcome& outcome, const PageRequest& pages,
                                         const BoardRequest& board, System system) {
    if (outcome.status == 0 || !outcome.failure) {
        return std::nullopt;
    }
    const RunFailure& failure = *outcome.failure;
    const SiteEntry* site = findSite(failure.site);
    if (site == nullptr) {
        return std::nullopt;
    }
    const std::string file = site->file;
    const std::string given = givenPath(file, pages, board);
    const bool onDisk = !failure.onDisk.empty() && !file.empty() && given.empty() &&
                        site->operation && site->operation != platform::Operation::Replace;
    const Facts facts{failure,       *site,
                      kindOf(*site), onDisk ? failure.onDisk : namedAsGiven(file, given),
                      given,         systemWords(system)};
    const Row* row = rowFor(facts, 0);
    if (row == nullptr) {
        return std::nullopt;
    }
    FailureWords words{site->step, expanded(row->reason, facts), expanded(row->advice, facts)};
    // The game held by this qmrank itself is in use, but not by another
    // program.
    constexpr std::string_view another = " by another program";
    if (facts.kind == GameInUse && failure.holder.self) {
        if (const auto at = words.step.find(another); at != std::string::npos) {
            words.step.erase(at, another.size());
        }
    }
    if (facts.file != file) {
        if (const auto at = words.step.find(file); at != std::string::npos) {
            words.step.replace(at, file.size(), facts.file);
        }
    }
    return words;
}

// Reason and advice come without a closing full stop, which is added here. The text is put
// together with plain newlines and converted once at the end, so the words must not bring platform
// line ends of their own.
std::string failureLines(const FailureWords& words, std::string_view speaker, bool foreseen) {
    const std::string who(speaker);
    return platform::withLineEnds(who + ": " + (foreseen ? "the run would stop " : "stopped ") +
                                  words.step + ": " + words.reason + ".\n" + who + ": " +
                                  words.advice + ".\n");
}

std::string completedBreakLines(const BoardRequest& board) {
    // The site is built after the line is in: a break before its swap
    // leaves the night before's site, whole.
    const std::string site = board.site.empty()
                                 ? ""
                                 : "qmrank: " + board.site +
                                       " holds this night's site if it was swapped in before "
                                       "the break, else the night before's, whole either way; "
                                       "the next night's run builds it anew.\n";
    return platform::withLineEnds(
        std::string("qmrank: a break came once the run had completed: ") +
        (board.site.empty() ? "everything is written"
                            : "the game, the reports and the pages are written") +
        ", and the run's line is in " + namedAsGiven(HistoryFile, board.history) + ".\n" + site +
        "qmrank: do not run qmrank again for this night, or the history will hold it twice.\n");
}

std::string lineInLines(const BoardRequest& board, const std::string& time, bool followed) {
    const std::string file = namedAsGiven(HistoryFile, board.history);
    // Two games may share a history: the last line may be the other's.
    if (followed) {
        return platform::withLineEnds(
            "qmrank: the run's line is in " + file +
            " all the same, whole, and another game's run has appended a line after it.\n"
            "qmrank: before qmrank is run again for this night, remove that line, the one whose "
            "time is " +
            time +
            " (not the last line, which is the other game's), or the history will hold the "
            "night twice.\n");
    }
    return platform::withLineEnds(
        "qmrank: the run's line is in " + file +
        " all the same, whole and on the disk.\n"
        "qmrank: before qmrank is run again for this night, remove that line, the one whose time "
        "is " +
        time + " (sed -i '$d' " + quoted(board.history) +
        " while it is the last: another game's run may have appended one since), or the history "
        "will hold the night twice.\n");
}

std::string notPutBackLines() {
    return platform::withLineEnds(
        "qmrank: PLAYER.QM could not be put back as it was before the run: the next run counts "
        "its movement from this run's values, not from the board the pages show.\n");
}

std::string valuesStayLines() {
    return platform::withLineEnds(
        "qmrank: the reports and pages are complete all the same, and PLAYER.QM holds this "
        "run's values: a run made again would count its movement from them, every row =.\n"
        "qmrank: keep the pages as they are; run qmrank again for this night only with the "
        "game's files put back as they were before this run.\n");
}

std::string memoryCannotTellText(bool capital) {
    return std::string(capital ? "C" : "c") +
           "annot tell whether the run would complete: memory ran out in the dry run, which holds "
           "copies of the game's files that the run does not; the run needs less, and may "
           "complete, or stop for memory as well: raise the limit, or free some memory, and make "
           "the dry run again";
}

// Without warnings the text handed on for conversion is empty, so a caller need not test the list
// first.
std::string warningLines(const std::vector<std::string>& warnings, std::string_view speaker) {
    std::string lines;
    for (const auto& warning : warnings) {
        lines += std::string(speaker) + ": warning: " + warning + ".\n";
    }
    return platform::withLineEnds(lines);
}

std::string failureSentence(const FailureWords& words, bool foreseen) {
    std::string advice = words.advice;
    // The advice is written to follow "qmrank: " and so may start with a small letter, but here it
    // opens a sentence: "run qmrank" becomes "Run qmrank". The test for empty text must come
    // before the first character is read, and anything outside a to z, such as "-", is kept.
    if (!advice.empty() && advice[0] >= 'a' && advice[0] <= 'z') {
        advice[0] = static_cast<char>(advice[0] - 'a' + 'A');
    }
    return std::string(foreseen ? "The run would stop " : "Stopped ") + words.step + ": " +
           words.reason + ". " + advice + ".";
}

} // namespace qm
