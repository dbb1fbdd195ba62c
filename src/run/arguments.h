// The command line. With no arguments qmrank does its one job; the options
// are views that read the game and change nothing. Any argument it does not
// know is refused before a file is opened.
#pragma once

#include "report/web_pages.h"
#include "run/board_request.h"

#include <span>
#include <string>
#include <vector>

namespace qm {

// 64 and 74 as in <sysexits.h>: a wrong argument, an answer that could not
// be written.
enum ExitStatus { ExitSuccess = 0, ExitUsage = 64, ExitOutputFailed = 74 };

enum class Mode { Run, DryRun, Explain, Help, Version, Misuse };

struct Invocation {
    Mode mode = Mode::Run;
    bool ansi = false;                // --dry-run --ansi: the coloured report
    bool json = false;                // --json: one JSON document instead of text
    std::vector<std::string> players; // --explain: numbers or parts of ship names
    PageRequest pages;                // --html FILE, --utf8 FILE
    BoardRequest board;               // --movement, --history FILE, --png FILE
    std::string problem;              // Misuse: what was wrong
};

Invocation readInvocation(std::span<const char* const> arguments);

std::string usageText();
std::string versionText();
std::string misuseText(const Invocation& invocation);

} // namespace qm
