// The command line. With no arguments qmrank does its one job; the options
// are views that read the game and change nothing. Any argument it does not
// know is refused before a file is opened.
#pragma once

#include "platform/codes.h"
#include "report/web_pages.h"
#include "run/board_request.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

// The statuses the command line and the views end with.
enum ExitStatus {
    ExitSuccess = platform::code::Success,
    ExitUsage = platform::code::Usage,
    ExitOutputFailed = platform::code::OutputFailed,
    ExitCannotTell = platform::code::CannotTell
};

enum class Mode { Run, DryRun, Explain, Help, Version, Misuse };

struct Invocation {
    Mode mode = Mode::Run;
    bool ansi = false;                // --dry-run --ansi: the coloured report
    bool json = false;                // --json: one JSON document instead of text
    bool quiet = false;               // --quiet: no progress lines
    bool all = false;                 // --explain --all: every player slot, empty ones too
    std::vector<std::string> players; // --explain: numbers or parts of ship names
    PageRequest pages;                // --html FILE, --utf8 FILE
    BoardRequest board;               // --movement, --history FILE, --png FILE
    std::optional<unsigned> wait;     // --wait SECONDS: for a game in use
    std::string leaguePacket;         // --league-packet DIR: the league's outbound box
    std::string leagueKey;            // --league-key KEYFILE: the BBS's league key
    std::string problem;              // Misuse: what was wrong
};

// Whether two page names are one file; without it, only two equal names are.
using SameFile = bool (*)(std::string_view, std::string_view);

// oneFile is asked last, once every argument is known to be right.
Invocation readInvocation(std::span<const char* const> arguments, SameFile oneFile = nullptr);

// Whether this build has the league (it needs libsodium).
bool leagueBuilt();

std::string usageText();
// The lines of the help that the builds for POSIX and for Windows say
// differently: each build says its own system's.
struct SystemHelp {
    const char* usage;            // the usage line of the help and the version
    const char* whereStatusesAre; // the help's last words
};
extern const SystemHelp PosixHelp;
extern const SystemHelp WindowsHelp;
std::string versionText();
std::string misuseText(const Invocation& invocation);
// The line on standard error when a view or an answer cannot be written.
// what: "the help", "the dry run", ...
std::string outputFailedText(std::string_view what);

} // namespace qm
