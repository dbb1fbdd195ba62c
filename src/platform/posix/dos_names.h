// File names as DOS finds them: a game directory copied from DOS or Windows
// holds its files in whatever case the old system or the copy tool gave
// them, and DOS found "PLAYER.QM" as "player.qm" alike.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qm::platform {

struct NameMatch {
    std::vector<std::string> candidates; // entries equal to the name ignoring ASCII case
    bool exact = false;                  // an entry has the name itself
};

// The entries of a directory that stand for name.
NameMatch matchName(std::string_view name, const std::vector<std::string>& entries);

} // namespace qm::platform
