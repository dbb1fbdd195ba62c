// Command lines that must be refused, before any file is opened: mistyped
// options, options that do not go together, and stray arguments. The
// argument reader's test and the program's end-to-end test both use them.
#pragma once

#include <string>
#include <vector>

namespace qm::test {

inline const std::vector<std::vector<std::string>> RefusedCommandLines = {
    {"--dry-rn"},
    {"--explian"},
    {"PLAYER.QM"},
    {"--help", "x"},
    {"-v"},
    {"--dry-run", "--explain"},
    {"--ansi"},
    {"--json"},
    {"--explain", "--ansi"},
    {"--dry-run", "Ace"},
    {"--dry-run", "--ansi", "--json"},
    {"Ace", "--explain"},
    {"--explain", "-3"},
    {"--html"},
    {"--html", ""},
    {"--html", "--dry-run"},
    {"--htm", "a.html"},
    {"--utf8", "-a.txt"},
    {"--html", "a", "--html", "b"},
    {"--html", "a", "--utf8", "a"},
    {"--explain", "--html", "a"},
    {"--explain", "--utf8", "a.txt"},
    {"--html", "a", "--json"},
};

} // namespace qm::test
