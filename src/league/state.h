// What the hub keeps between merges, in one JSON file written whole: each
// member's newest accepted packet (its round, sequence and signed line),
// the packets the last merge read and where they go, and how far the
// league's board and the hub's own packets have got.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::league {

struct Accepted {
    std::int64_t round = 0;
    std::int64_t sequence = 0;
    std::string body;      // the signed line
    std::string signature; // its signature
    // The member's key (base64) that signed it: a member given a new key
    // starts its sequence again. Empty in a state of before keys were kept.
    std::string key;
};

// A packet the merge has read, to be moved into box ("done" or "refused");
// hash tells it from another file given its name since.
struct Pending {
    std::string name;
    std::string box;
    std::string hash;
};

struct State {
    std::string league; // empty before the first merge
    std::map<std::string, Accepted> members;
    std::vector<Pending> pending;
    std::int64_t board = 0;     // counts the changes of the league's board
    std::int64_t published = 0; // the board the hub last published
};

inline constexpr char StateFileName[] = "league-state.json";
inline constexpr char LockFileName[] = "league.lock";

std::string stateText(const State& state);
// Nothing for a file that is not a state file; why says so.
std::optional<State> readState(std::string_view text, std::string& why);

} // namespace qm::league
