// The hub's merge: every packet in the inbound box judged against the
// members file and the state, the state and every output written whole,
// and each packet read moved into done/ or refused/.
//
// Its steps, each of which a kill may end: (1) the state's packets from a
// merge that was ended are moved where it had decided; (2) the packets are
// read and judged; (3) the new state is written, naming where each packet
// goes; (4) each output is written, and the hub's packet; (5) the packets
// are moved. The state is the one truth and written whole, so a kill leaves
// the old state or the new; the next merge finishes what the state names
// and draws the outputs again from it.
#pragma once

#include "league/disk.h"
#include "league/members.h"
#include "league/packet.h"
#include "league/state.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace qm::league {

struct MergeRequest {
    std::string members; // the members file
    std::string inbound; // the inbound box
    std::string state;   // the state directory
    std::string ans, txt, html, json;
    std::string publish;             // a directory for the hub's own packet, or empty
    std::optional<SecretKey> hubKey; // with publish
    std::string time;                // now, for the hub's packet
};

struct MergeResult {
    int status = 0; // 0; 1 some packets refused; 2 nothing changed; 3 an output failed
    std::vector<std::string> errors; // the lines for standard error
};

// A packet judged against the members and what has been accepted before:
// accepted (then state holds it) or why not.
std::optional<Refusal> judgePacket(const std::string& name, std::string_view bytes,
                                   const Members& members, State& state);

MergeResult mergeLeague(Disk& disk, const MergeRequest& request);

} // namespace qm::league
