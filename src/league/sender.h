// A member BBS's side of the league (qmrank --league-packet DIR
// --league-key KEYFILE): after a complete run, the night's board as one
// signed packet in DIR, the mailer's outbound file box for the hub. The
// league's round and the last sequence number are kept beside the key,
// in KEYFILE.state: "round<TAB>N" and "sequence<TAB>N" lines.
#pragma once

#include "failure/failure.h"
#include "league/keys.h"
#include "league/packet.h"
#include "report/layout.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm::league {

struct KeyState {
    std::int64_t round = 1;
    std::int64_t sequence = 0; // the last one a packet was given
};
std::string keyStatePath(const std::string& keyPath);
// The words for a key whose round and sequence are not beside it.
inline constexpr char MissingKeyState[] =
    "missing: a key's round and sequence are kept beside it from keygen on, and go wherever the "
    "key goes; without them its next packets would repeat numbers the hub has seen (make a new "
    "key with qmrank-league keygen and give the hub its line)";
// The directory a file's path names it in ("." for a bare name).
std::string directoryOf(const std::string& path);
// The last part of a path: the file's own name.
std::string fileNameOf(const std::string& path);
std::string keyStateText(const KeyState& state);
std::optional<KeyState> readKeyState(std::string_view text);

struct Sender {
    std::string dir;
    std::string keyPath;
    SecretKey key;
    KeyState state;
};

// Reads the key and its state and looks at DIR, before anything of the game
// is opened: a sender, or the failure that refuses the run (its site, and
// in its detail why, in words).
std::optional<Sender> prepareSender(const std::string& dir, const std::string& keyPath,
                                    RunFailure& refused);

// The packet of a board: the next sequence number, the round, the rows.
Packet boardPacket(const Sender& sender, const std::vector<ListEntry>& entries,
                   const std::string& time);

// Takes the packet's sequence number beside the key, then writes the packet
// whole into DIR, so that no sequence number is ever given twice: nothing,
// or the failure that ends the run, complete but for the packet.
std::optional<RunFailure> sendPacket(const Sender& sender, const Packet& packet);

} // namespace qm::league
