// The words of a failure, whole, for the codes and sites a run can meet;
// every site of the site table has words for every code.
#include "gamedata/data_files.h"
#include "ranking/ranking.h"
#include "report/picture.h"
#include "report/rankings.h"
#include "report/web_pages.h"
#include "run/failure_words.h"
#include "run/history.h"
#include "run/sites.h"
#include "weights/weights.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

RunOutcome outcome(int status, Site site, std::optional<ShortRecordRead> read = std::nullopt) {
    RunFailure failure{static_cast<std::uint8_t>(status), site, read};
    return RunOutcome{status, "", failure};
}

// A failure the host told more of: why it was refused.
RunOutcome refused(int status, Site site, platform::Refusal refusal) {
    RunOutcome failed = outcome(status, site);
    failed.failure->refusal = refusal;
    return failed;
}

// The history's last line refused for its form.
RunOutcome lineRefused(LineFault fault) {
    RunOutcome refused = outcome(162, reportSite::openHistory);
    refused.failure->lineFault = fault;
    return refused;
}

// Lines as the platform ends the program's own lines.
std::string ended(const std::string& lines) {
#ifdef _WIN32
    std::string crlf;
    for (const char c : lines) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    return crlf;
#else
    return lines;
#endif
}

// The pages, the picture and the history are named as the sysop gave them.
std::string linesOf(const RunOutcome& failed) {
    BoardRequest board;
    board.history = "logs/board.jsonl";
    board.picture = "web/board.png";
    PageRequest pages;
    pages.html = "web/page.html";
    pages.utf8 = "web/page.txt";
    pages.ctrlA = "text/menu/rankings.msg";
    const auto words = failureWords(failed, pages, board);
    return words ? failureLines(*words, "qmrank", false) : "";
}

TEST(FailureWords, WhatHappenedAndWhatToDo){
    const std::pair<RunOutcome, std::string> cases[] = {
        {outcome(4, dataFileSite::openPort),
#ifdef _WIN32
         "qmrank: stopped opening PORT.QM: too many files are open.\n"
#else
         "qmrank: stopped opening PORT.QM: too many files are open (see ulimit -n).\n"
#endif
         "qmrank: allow more open files and run again.\n"},
        {outcome(5, weightsSite::open),
         "qmrank: stopped opening warcond.dat: access to warcond.dat is denied (read-only, a "
         "directory, or a link to one of the game's files).\n"
         "qmrank: make warcond.dat a plain file the user who runs qmrank may read.\n"},
        {outcome(101, reportSite::writeAnsi),
#ifdef _WIN32
         "qmrank: stopped writing rankings.ans: the disk is full.\n"
         "qmrank: free some space on the disk and run again.\n"
#else
         "qmrank: stopped writing rankings.ans: the disk is full, or a file would pass the "
         "limit on file size (see ulimit -f).\n"
         "qmrank: free some space on the disk, or raise the limit, and run again.\n"
#endif
        },
        {outcome(150, rankingSite::baseValueWrite),
#ifdef _WIN32
         "qmrank: stopped writing a player's base value: the medium is write-protected.\n"
         "qmrank: take the write protection off the disk and run again.\n"},
#else
         "qmrank: stopped writing a player's base value: the file system of PLAYER.QM is "
         "read-only (write-protected).\n"
         "qmrank: mount the file system of PLAYER.QM read-write and run again.\n"},
        {outcome(150, reportSite::createAnsi),
         "qmrank: stopped creating rankings.ans: the file system of rankings.ans is read-only "
         "(write-protected).\n"
         "qmrank: mount the file system of rankings.ans read-write and run again.\n"},
#endif
        {outcome(152, reportSite::writeText),
         "qmrank: stopped writing rankings.txt: the drive is not ready (a FIFO with no "
         "reader, or a socket, which no program opens as a file).\n"
         "qmrank: put a plain file in place of rankings.txt and run again.\n"},
        {outcome(162, rankingSite::listWalkRead),
         "qmrank: stopped reading a list entry while walking the ranked list: a general "
         "failure: an I/O error, or a file or list that never ends.\n"
         "qmrank: check the disk, and that PLAYER.QM is a plain file of the game.\n"},
        {outcome(100, rankingSite::ownerMapSectorRead, ShortRecordRead{202 * 600, 10}),
         "qmrank: stopped reading a sector for the fighter owner map: SECTOR.QM is 121,210 "
         "bytes; it must hold 1,001 records of 202 bytes (202,202 bytes).\n"
         "qmrank: put back SECTOR.QM from a copy of the game: this one is cut short or not the "
         "game's.\n"},
        {outcome(2, reportSite::replaceHtml),
         "qmrank: stopped writing the web page, after the reports and PLAYER.QM are complete: "
         "the directory of the --html file 'web/page.html' is not found.\n"
         "qmrank: make the directory, or give a page path in one that exists.\n"},
        {outcome(2, reportSite::replaceCtrlA),
         "qmrank: stopped writing the Ctrl-A bulletin, after the reports and PLAYER.QM are "
         "complete: the directory of the --ctrl-a file 'text/menu/rankings.msg' is not found.\n"
         "qmrank: make the directory, or give a page path in one that exists.\n"},
        {outcome(5, reportSite::replaceUtf8),
#ifdef _WIN32
         "qmrank: stopped writing the UTF-8 text, after the reports and PLAYER.QM are "
         "complete: access to the --utf8 file 'web/page.txt' is denied (a directory, a block "
         "device, which is "
         "never written, one of the game's files or reports, a name of one of them in any case, "
         "or a directory that cannot be written).\n"
         "qmrank: give the page a path of its own in a directory the run may write.\n"},
#else
         "qmrank: stopped writing the UTF-8 text, after the reports and PLAYER.QM are "
         "complete: access to the --utf8 file 'web/page.txt' is denied (a directory, a block "
         "device, which is never written, one of the game's files or reports, a name of one of "
         "them in any case, a directory that cannot be written, or append-only or immutable: "
         "see lsattr).\n"
         "qmrank: give the page a path of its own in a directory the run may write, without "
         "the append-only or immutable attribute (chattr -a -i).\n"},
        // Where the host tells the attribute, that one cause is named.
        {refused(5, dataFileSite::openPlayer, platform::Refusal::Immutable),
         "qmrank: stopped opening PLAYER.QM: PLAYER.QM is immutable (lsattr shows the attribute "
         "i): no one may change it, root neither.\n"
         "qmrank: take the attribute off with chattr -i PLAYER.QM, and run again.\n"},
        {refused(5, reportSite::createText, platform::Refusal::AppendOnly),
         "qmrank: stopped creating rankings.txt: rankings.txt is append-only (lsattr shows the "
         "attribute a): no one may change it but at its end, root neither.\n"
         "qmrank: take the attribute off with chattr -a rankings.txt, and run again.\n"},
        {refused(5, reportSite::replaceHtml, platform::Refusal::Immutable),
         "qmrank: stopped writing the web page, after the reports and PLAYER.QM are complete: "
         "the --html file 'web/page.html' is immutable (lsattr shows the attribute i): no one "
         "may change it, root neither.\n"
         "qmrank: take the attribute off with chattr -i 'web/page.html', and run again.\n"},
        {outcome(5, dataFileSite::openSector),
         "qmrank: stopped opening SECTOR.QM: access to SECTOR.QM is denied (read-only, a "
         "directory, a link to one of the game's files, or append-only or immutable: see "
         "lsattr).\n"
         "qmrank: make SECTOR.QM a plain file the user who runs qmrank may read and write, "
         "without the append-only or immutable attribute (chattr -a -i).\n"},
        {outcome(5, reportSite::createAnsi),
         "qmrank: stopped creating rankings.ans: access to rankings.ans is denied (read-only, a "
         "directory, a link to one of the game's files or to the other report, a directory that "
         "cannot be written, or append-only or immutable: see lsattr).\n"
         "qmrank: make rankings.ans a file the user who runs qmrank may write, without the "
         "append-only or immutable attribute (chattr -a -i), in a directory it may write.\n"},
#endif
        {outcome(150, reportSite::replaceHtml),
         "qmrank: stopped writing the web page, after the reports and PLAYER.QM are complete: "
         "the file system of the --html file 'web/page.html' is read-only (write-protected).\n"
         "qmrank: give the page a path on a file system the run may write.\n"},
        {refused(3, reportSite::replaceUtf8, platform::Refusal::NoNewFile),
         "qmrank: stopped writing the UTF-8 text, after the reports and PLAYER.QM are "
         "complete: the directory of the --utf8 file 'web/page.txt' takes no new file (as /proc "
         "does), and the page is written whole as a new file renamed over it.\n"
         "qmrank: give the page a path in a directory of ordinary files.\n"},
        {outcome(152, reportSite::replaceHtml),
         "qmrank: stopped writing the web page, after the reports and PLAYER.QM are complete: "
         "no program reads the --html file 'web/page.html' (a FIFO with no reader, or a "
         "socket).\n"
         "qmrank: a FIFO with no reader: start its reader first; a socket is never written: "
         "give the page a plain file.\n"},
        {refused(152, reportSite::replaceUtf8, platform::Refusal::Socket),
         "qmrank: stopped writing the UTF-8 text, after the reports and PLAYER.QM are complete: "
         "the --utf8 file 'web/page.txt' is a socket, which no program opens as a file.\n"
         "qmrank: give the page a plain file.\n"},
        {refused(152, reportSite::replacePicture, platform::Refusal::NoReader),
         "qmrank: stopped writing the picture, after the reports and PLAYER.QM are complete: "
         "no program reads the --png file 'web/board.png' (a FIFO with no reader).\n"
         "qmrank: start the program that reads it first, or give the picture a plain file.\n"},
        // The renderer there, but no descriptor left to load it.
        {outcome(4, reportSite::renderPicture),
#ifdef _WIN32
         "qmrank: stopped rendering rankings.ans as a picture (the renderer libansilove is "
         "missing or failed): too many files are open.\n"
#else
         "qmrank: stopped rendering rankings.ans as a picture (the renderer libansilove is "
         "missing or failed): too many files are open (see ulimit -n).\n"
#endif
         "qmrank: allow more open files and run again.\n"},
        {outcome(2, reportSite::renderPicture),
         "qmrank: stopped rendering rankings.ans as a picture (the renderer libansilove is "
         "missing or failed): the renderer libansilove (libansilove.so.1) is not installed.\n"
         "qmrank: install libansilove1, or run without --png.\n"},
        {outcome(6, reportSite::replacePicture),
         "qmrank: stopped writing the picture, after the reports and PLAYER.QM are complete: "
         "the --png file 'web/board.png' names a descriptor that is not open for writing.\n"
         "qmrank: open the descriptor for writing, or give the picture a file.\n"},
        {outcome(101, reportSite::replacePicture),
#ifdef _WIN32
         "qmrank: stopped writing the picture, after the reports and PLAYER.QM are complete: "
         "the disk is full.\n"
         "qmrank: free some space on the disk and run again.\n"},
#else
         "qmrank: stopped writing the picture, after the reports and PLAYER.QM are complete: "
         "the disk is full, or the picture would pass the limit on file size (see ulimit -f).\n"
         "qmrank: free some space on the disk, or raise the limit, and run again.\n"},
#endif
        {outcome(101, reportSite::replaceHtml),
#ifdef _WIN32
         "qmrank: stopped writing the web page, after the reports and PLAYER.QM are complete: "
         "the disk is full.\n"
         "qmrank: free some space on the disk and run again.\n"},
#else
         "qmrank: stopped writing the web page, after the reports and PLAYER.QM are complete: "
         "the disk is full, or the page would pass the limit on file size (see ulimit -f).\n"
         "qmrank: free some space on the disk, or raise the limit, and run again.\n"},
#endif
        {outcome(162, reportSite::openHistory),
         "qmrank: stopped opening the history and reading its last line, before the game is "
         "changed: the end of the --history file 'logs/board.jsonl' could not be read (an I/O "
         "error).\n"
         "qmrank: check the disk, or give --history a new file.\n"},
        {lineRefused(LineFault::Foreign),
         "qmrank: stopped opening the history and reading its last line, before the game is "
         "changed: "
         "the --history file 'logs/board.jsonl' is not a history that qmrank writes: its end "
         "is not a line qmrank appended.\n"
         "qmrank: give --history a history that qmrank writes, or a new file.\n"},
        {lineRefused(LineFault::NoLineEnd),
         "qmrank: stopped opening the history and reading its last line, before the game is "
         "changed: the --history file 'logs/board.jsonl' does not end with a line end: its last "
         "line was cut short or edited.\n"
         "qmrank: end that line with a line end if it is whole (echo >> 'logs/board.jsonl'), or "
         "remove it (sed -i '$d' 'logs/board.jsonl'), and run again.\n"},
        {lineRefused(LineFault::Blank),
         "qmrank: stopped opening the history and reading its last line, before the game is "
         "changed: the last line of the --history file 'logs/board.jsonl' is blank (empty, or "
         "spaces only).\n"
         "qmrank: remove the blank lines at the end of the history (sed -i '$d' "
         "'logs/board.jsonl' takes off one), and run again.\n"},
        {outcome(5, reportSite::openHistory),
         "qmrank: stopped opening the history and reading its last line, before the game is "
         "changed: access to the --history file 'logs/board.jsonl' is denied (read-only, a "
         "directory, a block device, one of the game's files or reports, a name of one of them "
#ifdef _WIN32
         "in any case, or a directory that cannot be written).\n"
         "qmrank: give --history a file of its own that the user who runs qmrank may read and "
         "write, in a directory it may write.\n"},
#else
         "in any case, a directory that cannot be written, or append-only or immutable: see "
         "lsattr).\n"
         "qmrank: give --history a file of its own that the user who runs qmrank may read and "
         "write, in a directory it may write, without the append-only or immutable attribute "
         "(chattr -a -i).\n"},
#endif
        {outcome(3, reportSite::openHistory),
         "qmrank: stopped opening the history and reading its last line, before the game is "
         "changed: a directory on the path to the --history file 'logs/board.jsonl' is not "
         "found or is not a directory, or its links go round in a loop.\n"
         "qmrank: give the history a path whose directories exist.\n"},
        {outcome(5, dataFileSite::lockPlayer),
         "qmrank: stopped locking the game: another qmrank is at work on this game.\n"
         "qmrank: wait until it ends, then run again.\n"},
        {outcome(0, dataFileSite::openPlayer), ""},
        {outcome(2, Site{9, 9}), ""},
    };
for (const auto& [failed, lines] : cases) {
    EXPECT_EQ(linesOf(failed), ended(lines)) << failed.status;
}
const auto words = failureWords(outcome(2, dataFileSite::openSector));
ASSERT_TRUE(words);
EXPECT_EQ(failureSentence(*words, true),
          "The run would stop opening SECTOR.QM: SECTOR.QM is missing. Run qmrank in the "
          "game's directory, the one that holds PLAYER.QM, SECTOR.QM and PORT.QM.");
EXPECT_EQ(failureLines(*words, "qmrank --explain", true),
          ended("qmrank --explain: the run would stop opening SECTOR.QM: SECTOR.QM is missing.\n"
                "qmrank --explain: run qmrank in the game's directory, the one that holds "
                "PLAYER.QM, SECTOR.QM and PORT.QM.\n"));
} // namespace

// A path as the sysop gave it, escape sequence and all, reaches standard
// error escaped, and its command for the sysop too; a long one is cut.
TEST(FailureWords, APathGivenIsShownEscapedAndCut) {
    BoardRequest board;
    board.history = "\x1b]0;owned\a.jsonl";
    const auto words = failureWords(lineRefused(LineFault::Blank), {}, board);
    ASSERT_TRUE(words);
    EXPECT_EQ(failureLines(*words, "qmrank", false),
              ended("qmrank: stopped opening the history and reading its last line, before the "
                    "game is changed: the last line of the --history file '\\e]0;owned\\x07.jsonl' "
                    "is blank (empty, or spaces only).\n"
                    "qmrank: remove the blank lines at the end of the history (sed -i '$d' "
                    "'\\e]0;owned\\x07.jsonl' takes off one), and run again.\n"));
    board.history = std::string(4000, 'h');
    const auto cut = failureWords(outcome(3, reportSite::openHistory), {}, board);
    ASSERT_TRUE(cut);
    EXPECT_NE(cut->reason.find("'" + std::string(200, 'h') + "... (4000 bytes)'"),
              std::string::npos)
        << cut->reason;
    EXPECT_LT(failureLines(*cut, "qmrank", false).size(), 1000u);
}

TEST(FailureWords, EverySiteHasWordsForEveryCode) {
    for (const auto& entry : siteTable()) {
        for (const int status : {2, 3, 4, 5, 6, 12, 100, 101, 150, 152, 162}) {
            const auto words = failureWords(outcome(status, entry.site));
            ASSERT_TRUE(words) << entry.step << " " << status;
            EXPECT_EQ(words->step, entry.step);
            EXPECT_FALSE(words->reason.empty()) << entry.step << " " << status;
            EXPECT_FALSE(words->advice.empty()) << entry.step << " " << status;
        }
    }
}

} // namespace qm
// Each build can say what the other's would: the words that differ between
// the systems come from the same table, asked for either system.
TEST(FailureWords, EitherSystemsWordsWhicheverBuildAsks) {
    const struct {
        RunOutcome failed;
        const char* posix;
        const char* windows;
    } cases[] = {
        {outcome(4, dataFileSite::openPort), "too many files are open (see ulimit -n)",
         "too many files are open"},
        {outcome(101, reportSite::writeAnsi),
         "the disk is full, or a file would pass the limit on file size (see ulimit -f). Free "
         "some space on the disk, or raise the limit, and run again",
         "the disk is full. Free some space on the disk and run again"},
        {outcome(101, reportSite::replacePicture),
         "the disk is full, or the picture would pass the limit on file size (see ulimit -f)",
         "the disk is full. Free some space on the disk and run again"},
        {outcome(150, rankingSite::baseValueWrite),
         "the file system of PLAYER.QM is read-only (write-protected). Mount the file system of "
         "PLAYER.QM read-write and run again",
         "the medium is write-protected. Take the write protection off the disk and run again"},
        {outcome(5, dataFileSite::openSector),
         "(read-only, a directory, a link to one of the game's files, or append-only or "
         "immutable: see lsattr). Make SECTOR.QM a plain file the user who runs qmrank may read "
         "and write, without the append-only or immutable attribute (chattr -a -i).",
         "(read-only, a directory, or a link to one of the game's files). Make SECTOR.QM a plain "
         "file the user who runs qmrank may read and write."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.windows);
        const auto posix = failureWords(c.failed, {}, {}, System::Posix);
        const auto windows = failureWords(c.failed, {}, {}, System::Windows);
        ASSERT_TRUE(posix && windows);
        EXPECT_NE(failureSentence(*posix, false).find(c.posix), std::string::npos)
            << failureSentence(*posix, false);
        EXPECT_NE(failureSentence(*windows, false).find(c.windows), std::string::npos)
            << failureSentence(*windows, false);
    }
}

} // namespace qm
