// The heading lines of both report files and the progress lines of a run,
// written out by hand.
#pragma once

#include <string>
#include <vector>

namespace qm::test {

inline const std::string AnsiHeading =
    "\r\n"
    "\x1b[0;5m-%:%-\x1b[0;33;1m  Drennavar  \x1b[0;5m-%:%-\r\n"
    "\r\n"
    "\x1b[0;36;1m        Player Rankings\r\n"
    "\r\n"
    "\x1b[0;35;1mRank     Value           Ship/Player Name      Team  Type\r\n"
    "\x1b[0;37m#**#  #**********#    #*********************#  #**#  #**#\r\n";

inline const std::string TextHeading =
    "\r\n"
    "-%:%-  Drennavar  -%:%-\r\n"
    "\r\n"
    "        Player Rankings\r\n"
    "\r\n"
    "Rank     Value           Ship/Player Name      Team  Type\r\n"
    "#**#  #**********#    #*********************#  #**#  #**#\r\n";

// The five progress lines of a complete run, in order.
inline const std::vector<std::string> ProgressLines{
    "Rankings Players...", "Storing fighters-in-sector into variable.",
    "Processing player ship rank.", "Processing fighters-in-sector rank.", "Sorting..."};

// The first n of them as standard error shows them, each ending in CR LF.
inline std::string progressText(std::size_t n = ProgressLines.size()) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) {
        text += ProgressLines.at(i) + "\r\n";
    }
    return text;
}

} // namespace qm::test
