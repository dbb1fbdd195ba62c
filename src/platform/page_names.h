// What decides on a page's name and path (--html FILE, --utf8 FILE), a
// report's and a history's, kept apart from the system calls that find the
// facts, so that each decision is the same on every system, in a run and a
// dry run, and can be tested and fuzzed on its own.
#pragma once

#include "platform/codes.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm::platform {

// Whether name is one of the game's files or reports, in any ASCII case.
bool isGameFileName(std::string_view name);

// Whether two names are equal, ignoring the case of ASCII letters only.
bool sameIgnoringAsciiCase(std::string_view a, std::string_view b);

enum class PathStyle { Posix, Windows };

// Whether two final names are one entry of a Windows directory: ASCII case
// aside, and without the dots and spaces at a name's end, which Windows
// leaves out when it makes or opens a file ("x.msg." and "x.msg " are
// "X.MSG"). A name of dots and spaces alone keeps them.
bool sameWindowsName(std::string_view a, std::string_view b);

// Where the final name of path starts: after its last separator ('/'; on
// Windows also '\' and the ':' of a drive).
std::size_t nameStart(std::string_view path, PathStyle style);

// The final name and the directory of a POSIX path, separators at its end
// aside: "a/b/" has the name "b" in "a"; a name alone is in ".".
std::string_view finalName(std::string_view path);
std::string directoryOf(std::string_view path);

// path made absolute from cwd, with every ".", ".." and repeated '/' taken
// out by its spelling alone (".." of the root is the root).
std::string normalForm(std::string_view cwd, std::string_view path);

// A name of a descriptor of the process pid: /dev/stdin, /dev/stdout,
// /dev/stderr, /dev/fd/N, /proc/self/fd/N, /proc/thread-self/fd/N,
// /proc/PID/fd/N and /proc/PID/task/TID/fd/N, given in normal form. The
// descriptor's number, NoDescriptor for a name in one of those directories
// that is no number of a descriptor, nothing for any other path.
inline constexpr int NoDescriptor = -1;
std::optional<int> descriptorNamed(std::string_view normalPath, long pid);

// The most a file system takes: 255 bytes a name, 4095 bytes a path.
inline constexpr std::size_t LongestName = 255;
inline constexpr std::size_t LongestPath = 4095;
bool nameTooLong(std::string_view path);

// What a page's FILE is, as the host found it.
// None: missing, or a dangling link. Other: a character device, a FIFO or a
// socket.
enum class FileKind { None, Regular, Directory, Other, BlockDevice };
struct PageFacts {
    bool gameNameInGameDirectory = false; // a game file's name in any case, in the game's directory
    bool nameKnown = false;               // the name itself is a game file or report (a hard link)
    FileKind reached = FileKind::None;    // what the name leads to through any links
    bool reachedKnown = false;            // that is a game file or report
    std::optional<int> namedDescriptor;   // a descriptor named on the way (see descriptorNamed)
    std::optional<int> standardStream;    // the standard stream, open for writing, that it is
    bool readOnly = false;                // a plain file with the read-only attribute (Windows)
    bool foreseenReport = false; // a missing name where a dry run foresaw a report it did not make
    // A missing name on the way to the page, where a dry run foresaw a
    // report it did not make: the real run would find a file there, where
    // the path needs a directory.
    bool foreseenOnTheWay = false;
    // The directory has the append-only attribute (POSIX): a new file can
    // be made in it, but neither renamed over the page nor removed again.
    bool directoryAppendOnly = false;
};

enum class PageWay {
    Refuse,            // refused with the code
    ThroughDescriptor, // written to the descriptor, which stays open
    ThroughDevice,     // opened and written to: a character device or a FIFO
    Replace,           // a new file beside it renamed over it
};
struct PageDecision {
    PageWay way = PageWay::Refuse;
    std::uint8_t code = 0;              // for Refuse: 5 access denied, 6 no such descriptor
    int descriptor = -1;                // for ThroughDescriptor
    Refusal refusal = Refusal::Unknown; // for Refuse, where the facts say why
    friend bool operator==(const PageDecision&, const PageDecision&) = default;
};

// How a page is written to what its FILE is. Nothing that is the game's own
// is ever written or replaced; a descriptor or a character device is written
// to, never renamed over; a block device is never written (it would be
// written from its first byte, as a disk); only a plain file that is not
// read-only, a link or a new name is replaced, and only in a directory that
// lets a new file be renamed over it or removed again. A path through a
// report a dry run foresaw is not found (3), as in the real run.
PageDecision decidePage(const PageFacts& facts);

// What the history's FILE is, as the host found it: what a page's would
// be, reached through any links, as the line goes, and more.
struct HistoryFacts {
    PageFacts page;
    bool linkToNothing = false; // the name is a symbolic link that leads to no file
    bool gameFile = false;      // what it reaches is one of the game's files as the run finds them
    bool atSizeLimit = false;   // a plain file already at or past the limit on file size
};

// Whether the history is refused before anything is opened for writing:
// as a page is (the game's own, a directory, a block device, read-only);
// a link that leads to no file, as the line never makes the first file
// where a link leads (a link planted in a directory others may write could
// have the run make any file its user may); one of the game's files or
// reports reached through a link or by another name, as the line would go
// into it; and a file at the limit on file size, which takes no line. The
// code and refusal, or nothing: it is opened.
struct HistoryRefusal {
    std::uint8_t code = 0;
    bool linkToNothing = false;
    friend bool operator==(const HistoryRefusal&, const HistoryRefusal&) = default;
};
std::optional<HistoryRefusal> decideHistory(const HistoryFacts& facts);

// Whether another program reads a FIFO, as far as a look that opens nothing
// for writing can tell: one holds it open for reading; none does and none
// waits in the open of any FIFO; or none holds it but one waits in the open
// of a FIFO, which may be this one or any other (the process table does not
// say which), so that only an open for writing would tell.
enum class FifoReader { NotAFifo, Reading, None, CannotTell };

// What opening a FIFO for writing would answer, as a dry run foresees it:
// with no reader, drive not ready (152); with one, it opens (nothing). Of
// one it cannot tell, it cannot say: unknown.
struct FifoForeseen {
    std::optional<std::uint8_t> code;
    bool unknown = false;
};
FifoForeseen foreseeFifo(FifoReader reader);

// What a report's name (rankings.ans, rankings.txt) is, as the host found
// it, or a missing one where it would be made.
struct ReportFacts {
    FileKind reached = FileKind::None;
    bool gameFile = false;    // one of the game's files the run has open
    bool otherReport = false; // the other report, made (or foreseen made) by this run
    // For a missing file its name's link leads to: the name the file would
    // be made under, where that is in the game's directory.
    std::optional<std::string> madeInGameDirectory;
};

// Whether a file made under name in the game's directory would be taken
// for one of the game's files by a later run: a data file's name in any
// case, or a report's in another case than its own.
bool takenForGameFile(std::string_view name);

// A report is made, or emptied and written, but never where it would be one
// of the game's files or the other report (a link, or two names of one
// file), nor made through a link under a name a later run would take for
// one of the game's files: refused then with this code.
std::optional<std::uint8_t> decideReport(const ReportFacts& facts);

} // namespace qm::platform
