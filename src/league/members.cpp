/*
 * Reads the members file line by line into one Members value and looks members up by name. The
 * first bad line ends the reading with its number in why, so a caller gets a whole list or
 * nothing. Names and keys are each unique in a list that was read.
 */
#include "league/members.h"

#include "league/packet.h"

namespace qm::league {

const Member* Members::find(std::string_view bbs) const {
    for (const auto& member : members) {
        if (member.bbs == bbs) {
            // Points into the members vector, so it holds only while that vector is neither
            // changed nor destroyed.
            return &member;
        }
    }
    return nullptr;
}

std::optional<Members> readMembers(std::string_view text, std::string& why) {
    Members members;
    if (text.starts_with("\xef\xbb\xbf")) {
        why = "line 1: starts with a UTF-8 byte order mark (an editor's mark, U+FEFF): save the "
              "file as UTF-8 without it";
        return std::nullopt;
    }
    bool roundSeen = false;
    std::size_t number = 0;
    while (!text.empty()) {
        ++number;
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline is taken whole, and the emptied text ends the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        const std::string at = "line " + std::to_string(number) + ": ";
        if (line.empty() || line.front() == '#') {
            continue;
        }
        // Tested before the member form, so a league named "round" cannot have a member line.
        if (line.starts_with("round\t")) {
            const std::string digits(line.substr(6));
            // At most 10 digits reach stoll, so it cannot overflow; the largest, 9999999999, is
            // then refused by MostRound.
            if (roundSeen || digits.empty() || digits.size() > 10 ||
                digits.find_first_not_of("0123456789") != std::string::npos ||
                std::stoll(digits) < 1 || std::stoll(digits) > MostRound) {
                why = at +
                      (roundSeen ? "a second round line" : "a round that is not 1 to 2147483647");
                return std::nullopt;
            }
            roundSeen = true;
            members.round = std::stoll(digits);
            continue;
        }
        const auto member = readPublicLine(line);
        if (!member) {
            why = at + "not LEAGUE<TAB>BBS NAME<TAB>PUBLIC KEY";
            return std::nullopt;
        }
        if (!members.league.empty() && member->league != members.league) {
            why = at + "a member of another league than the lines before";
            return std::nullopt;
        }
        if (members.find(member->bbs) != nullptr) {
            why = at + "a BBS named twice";
            return std::nullopt;
        }
        // With a shared key, one BBS could sign packets in the other's name.
        for (const auto& other : members.members) {
            if (other.key == member->key) {
                why =
                    at + "the key of " + other.bbs + " again: each BBS signs with a key of its own";
                return std::nullopt;
            }
        }
        // The first member sets the league that the later lines must match.
        members.league = member->league;
        members.members.push_back(*member);
    }
    if (members.members.empty()) {
        why = "no member";
        return std::nullopt;
    }
    return members;
}

} // namespace qm::league
