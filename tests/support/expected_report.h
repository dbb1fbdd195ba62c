// The heading lines of both report files, written out by hand.
#pragma once

#include <string>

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

} // namespace qm::test
