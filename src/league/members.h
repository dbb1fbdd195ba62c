// The hub's members file: one line per member BBS as keygen printed it
// (LEAGUE<TAB>BBS NAME<TAB>PUBLIC KEY), and one line "round<TAB>N" with the
// league's current round (1 when there is none). Blank lines and lines
// starting with '#' are left for the coordinator's notes.
#pragma once

#include "league/keys.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::league {

struct Members {
    std::string league;
    std::int64_t round = 1;
    std::vector<Member> members;

    const Member* find(std::string_view bbs) const;
};

// Nothing for a file that is not a members file; why says what is wrong,
// naming the line.
std::optional<Members> readMembers(std::string_view text, std::string& why);

} // namespace qm::league
