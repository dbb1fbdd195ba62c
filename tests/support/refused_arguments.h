// Command lines that must be refused, before any file is opened: mistyped
// options, options that do not go together, and stray arguments, each with
// the fault its message names. The argument reader's test and the program's
// end-to-end test both use them.
#pragma once

#include <string>
#include <vector>

namespace qm::test {

struct RefusedLine {
    std::vector<std::string> words;
    std::string problem; // the message is "qmrank: PROBLEM (see qmrank --help)"
};

inline const std::string NeedsHtmlFile =
    "--html needs a FILE (one that starts with '-' as --html=-name or ./-name)";
inline const std::string NotSeconds =
    "--wait needs SECONDS, a whole number of seconds from 0 to 86400";
inline const std::string NoPlayersHere = " (players are named only after --explain)";

inline const std::vector<RefusedLine> RefusedCommandLines = {
    {{"--dry-rn"}, "unknown option '--dry-rn'"},
    {{"--explian"}, "unknown option '--explian'"},
    {{"--htm", "a.html"}, "unknown option '--htm'"},
    {{"-v"}, "unknown option '-v'"},
    {{"--explain", "-3"}, "unknown option '-3'"},
    {{"--html=a", "--dry-run=x"}, "--dry-run takes no value"},
    {{"PLAYER.QM"}, "unexpected argument 'PLAYER.QM'" + NoPlayersHere},
    {{"--dry-run", "Ace"}, "unexpected argument 'Ace'" + NoPlayersHere},
    {{"--", "--explain"}, "unexpected argument '--explain'" + NoPlayersHere},
    {{"--help", "x"}, "--help goes alone, without 'x'"},
    {{"--version", "--help"}, "--version and --help are two answers; give one"},
    {{"-h", "--version"}, "--help and --version are two answers; give one"},
    {{"--help", "--dry-run"}, "--help goes alone, without --dry-run"},
    {{"--explain", "--version"}, "--version goes alone, without --explain"},
    {{"--json", "--help"}, "--help goes alone, without --json"},
    {{"--dry-run", "--dry-run"}, "--dry-run is given twice"},
    {{"--dry-run", "--explain"}, "--dry-run and --explain are two views; give one"},
    {{"--ansi"}, "--ansi goes with --dry-run"},
    {{"--json"}, "--json goes with --dry-run or --explain"},
    {{"--html", "a", "--json"}, "--json goes with --dry-run or --explain"},
    {{"--ansi", "--json"}, "--ansi goes with --dry-run, and --json with --dry-run or --explain"},
    {{"--explain", "--ansi"}, "--ansi goes with --dry-run, without --json"},
    {{"--dry-run", "--ansi", "--json"}, "--ansi goes with --dry-run, without --json"},
    // The hint for a name that starts with '-' only when the next word does.
    {{"--html"}, "--html needs a FILE"},
    {{"--html", ""}, "--html needs a FILE"},
    {{"--html", "--dry-run"}, NeedsHtmlFile},
    {{"--html="}, "--html needs a FILE"},
    {{"--utf8", "-a.txt"},
     "--utf8 needs a FILE (one that starts with '-' as --utf8=-name or ./-name)"},
    {{"--html", "a", "--html=b"}, "--html is given twice"},
    {{"--html", "a", "--utf8", "a"}, "--html and --utf8 need two different files"},
    {{"--explain", "--html", "a"}, "--html and --utf8 go with a run or --dry-run, not --explain"},
    {{"--explain", "--utf8", "a.txt"},
     "--html and --utf8 go with a run or --dry-run, not --explain"},
    {{"--league-packet", "out"}, "--league-packet DIR and --league-key KEYFILE go together"},
    {{"--dry-run", "--league-key", "k"},
     "--league-packet DIR and --league-key KEYFILE go together"},
    {{"--explain", "--league-packet", "out", "--league-key", "k"},
     "--league-packet goes with a run or --dry-run, not --explain"},
    {{"--league-packet", "--league-key", "k"},
     "--league-packet needs a DIR (one that starts with '-' as --league-packet=-name or "
     "./-name)"},
    {{"--ctrl-a", "b.msg", "--pcboard", "b.msg"},
     "--ctrl-a and --pcboard need two different files"},
    {{"--utf8", "b", "--html-fragment=b"}, "--utf8 and --html-fragment need two different files"},
    {{"--pipe-codes", "a", "--pipe-codes", "b"}, "--pipe-codes is given twice"},
    {{"--utf8-ansi"}, "--utf8-ansi needs a FILE"},
    {{"--explain", "--pipe-codes", "a.asc"},
     "--pipe-codes goes with a run or --dry-run, not --explain"},
    {{"--movement"},
     "--movement goes with --html, --utf8, --ctrl-a, --pipe-codes, --pcboard, --utf8-ansi or "
     "--html-fragment"},
    {{"--ctrl-a", "a", "--history", "a"}, "--ctrl-a and --history need two different files"},
    {{"--history", "h", "--utf8-ansi", "h"}, "--utf8-ansi and --history need two different files"},
    {{"--html", "h", "--history", "h"}, "--html and --history need two different files"},
    {{"--explain", "--quiet"}, "--quiet goes with a run or --dry-run"},
    {{"--all"}, "--all goes with --explain, without a PLAYER"},
    {{"--explain", "--all", "7"}, "--all goes with --explain, without a PLAYER"},
    // SECONDS is a number, never a name: no hint for a name that starts with '-'.
    {{"--wait"}, NotSeconds},
    {{"--wait", ""}, NotSeconds},
    {{"--wait="}, NotSeconds},
    {{"--wait", "-1"}, NotSeconds},
    {{"--wait", "--dry-run"}, NotSeconds},
    {{"--wait", "1.5"}, NotSeconds},
    {{"--wait", "3s"}, NotSeconds},
    {{"--wait", "+3"}, NotSeconds},
    {{"--wait", "86401"}, NotSeconds},
    {{"--wait", "000086401"}, NotSeconds},
    {{"--wait", "99999999999"}, NotSeconds},
    {{"--wait", "4294967299"}, NotSeconds}, // 3 once it passes 32 bits
    {{"--wait", "99999999999999999999999999"}, NotSeconds},
    {{"--wait=-1"}, NotSeconds},
    {{"--wait", "3", "--wait=4"}, "--wait is given twice"},
    {{"--explain", "--wait", "3"}, "--wait goes with a run or --dry-run, not --explain"},
    // An empty PLAYER (an unset variable) names no one, never every player.
    {{"--explain", ""}, "--explain: an empty PLAYER names no one"},
    {{"--explain", "7", ""}, "--explain: an empty PLAYER names no one"},
    // What the user gave is shown escaped, and cut when long.
    {{"--\x1b[2Jx"}, "unknown option '--\\e[2Jx'"},
    {{"--dry-run", "a\rb"}, "unexpected argument 'a\\rb'" + NoPlayersHere},
    {{"--help", std::string(300, 'p')},
     "--help goes alone, without '" + std::string(200, 'p') + "... (300 bytes)'"},
};

} // namespace qm::test
