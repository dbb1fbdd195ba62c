// Fuzz target: arbitrary bytes as a packet in the hub's inbound box, and as
// the signed line of one. Reading never crashes or hangs; a packet it reads
// is within every limit, and signed again it reads back as the same packet.
#include "league/merge.h"
#include "league/packet.h"

#include <cstdlib>
#include <variant>

namespace {

using namespace qm::league;

const SecretKey& anchorKey() {
    static const SecretKey key = [] {
        if (!cryptoReady()) {
            std::abort();
        }
        return newKey("Galaxy", "Anchor");
    }();
    return key;
}

bool sameRows(const std::vector<Row>& a, const std::vector<Row>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].rank != b[i].rank || a[i].player != b[i].player || a[i].name != b[i].name ||
            a[i].value != b[i].value || a[i].team != b[i].team || a[i].types != b[i].types) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const SecretKey& key = anchorKey();
    // As the whole file: refused for one reason or another, never taken
    // without the member's signature.
    Members members{"Galaxy", 1, {{"Galaxy", "Anchor", publicKeyOf(key)}}};
    State state;
    if (!judgePacket("qmlp-x.qmlp", bytes, members, state)) {
        std::abort(); // taken without a signature made for it
    }
    // As the signed line, with a good signature.
    const std::string line = bytes.substr(0, bytes.find('\n'));
    const auto read =
        readPacket(line + "\nsignature " + base64(sign(line, key)) + "\n", PacketKind::Member);
    if (const auto* packet = std::get_if<ReadPacket>(&read)) {
        const Packet& p = packet->packet;
        if (p.rows.size() > MostRows || p.round < 1 || p.sequence < 1 ||
            !verifies(packet->body, packet->signature, publicKeyOf(key))) {
            std::abort();
        }
        const auto again = readPacket(signedPacket(p, key), PacketKind::Member);
        const auto* back = std::get_if<ReadPacket>(&again);
        if (back == nullptr || back->packet.league != p.league || back->packet.bbs != p.bbs ||
            back->packet.round != p.round || back->packet.sequence != p.sequence ||
            back->packet.time != p.time || !sameRows(back->packet.rows, p.rows)) {
            std::abort(); // a packet read does not read back as itself
        }
    }
    return 0;
}
