// A member BBS's side of the league (qmrank --league-packet DIR
// --league-key KEYFILE): after a complete run, the night's board as one
// signed packet in DIR, the mailer's outbound file box for the hub. The
// league's round and the last sequence number are kept beside the key,
// in KEYFILE.state: "round<TAB>N" and "sequence<TAB>N" lines.
#pragma once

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
std::string keyStateText(const KeyState& state);
std::optional<KeyState> readKeyState(std::string_view text);

struct Sender {
    std::string dir;
    std::string keyPath;
    SecretKey key;
    KeyState state;
};

// Reads the key and its state and looks at DIR, before anything of the game
// is opened: a sender, or why it cannot send (the line for standard error).
std::optional<Sender> prepareSender(const std::string& dir, const std::string& keyPath,
                                    std::string& why);

// The packet of a board: the next sequence number, the round, the rows.
Packet boardPacket(const Sender& sender, const std::vector<ListEntry>& entries,
                   const std::string& time);

// Takes the packet's sequence number beside the key, then writes the packet
// whole into DIR, so that no sequence number is ever given twice: empty, or
// why not.
std::string sendPacket(const Sender& sender, const Packet& packet);

} // namespace qm::league
