// The hub's merge ended at each of its steps, on a disk in memory that
// stops before its n-th change: the state is always the old one or the new
// one, and the next merge ends where an unbroken merge would have.
#include "league/merge.h"
#include "league/packet.h"

#include <gtest/gtest.h>

#include <map>

namespace qm::league {
namespace {

struct Killed {};

class MemoryDisk final : public Disk {
  public:
    std::map<std::string, std::string> files;
    int changesLeft = -1; // -1: never killed

    platform::FileRead read(const std::string& path, std::size_t most) override {
        platform::FileRead read;
        const auto found = files.find(path);
        if (found == files.end()) {
            read.missing = true;
            read.why = "No such file or directory";
            return read;
        }
        read.bytes = found->second.substr(0, most + 1);
        return read;
    }
    std::string write(const std::string& path, const std::string& bytes) override {
        change();
        files[path] = bytes;
        return "";
    }
    std::vector<platform::Entry> list(const std::string& dir, std::string&) override {
        std::vector<platform::Entry> names;
        for (const auto& [path, bytes] : files) {
            if (path.starts_with(dir + "/") &&
                path.find('/', dir.size() + 1) == std::string::npos) {
                names.push_back({path.substr(dir.size() + 1), true});
            }
        }
        return names;
    }
    std::string move(const std::string& dir, const std::string& name,
                     const std::string& box) override {
        change();
        files[dir + "/" + box + "/" + name] = files.at(dir + "/" + name);
        files.erase(dir + "/" + name);
        return "";
    }

  private:
    void change() {
        if (changesLeft == 0) {
            throw Killed{};
        }
        if (changesLeft > 0) {
            --changesLeft;
        }
    }
};

Packet night(const SecretKey& key, std::int64_t sequence, std::int32_t value) {
    Packet packet{PacketKind::Member, key.league, key.bbs, 1, sequence, "2027-01-02T03:04:05Z", {}};
    packet.rows.push_back({1, 2, "Ship " + key.bbs, value, std::nullopt, {"FED"}, ""});
    packet.rows.push_back({2, 5, "Other " + key.bbs, value / 2, 3, {"FED", "KLNG"}, ""});
    return packet;
}

void send(MemoryDisk& disk, const Packet& packet, const SecretKey& key) {
    disk.files["in/" + packetName(packet)] = signedPacket(packet, key);
}

TEST(MergeSteps, AMergeEndedAtAnyStepLeavesTheOldStateOrTheNewAndTheNextEndsTheSame) {
    ASSERT_TRUE(cryptoReady());
    const SecretKey anchor = newKey("Galaxy", "Anchor");
    const SecretKey bay = newKey("Galaxy", "Bay");
    const SecretKey rogue = newKey("Galaxy", "Rogue");
    const SecretKey hub = newKey("Galaxy", "Hub");
    MemoryDisk start;
    start.files["members"] = publicLine(anchor) + "\n" + publicLine(bay) + "\nround\t1\n";
    const MergeRequest request{"members", "in",     "state", "l.ans", "l.txt",
                               "l.html",  "l.json", "out",   hub,     "2027-01-02T04:00:00Z"};
    send(start, night(anchor, 1, 500), anchor);
    ASSERT_EQ(mergeLeague(start, request).status, 0);
    // The next night: both members anew, and a packet of no member.
    send(start, night(anchor, 2, 700), anchor);
    send(start, night(bay, 1, 600), bay);
    send(start, night(rogue, 1, 900), rogue);
    const std::string oldState = start.files.at("state/" + std::string(StateFileName));

    MemoryDisk whole = start;
    ASSERT_EQ(mergeLeague(whole, request).status, 1);
    const std::string newState = whole.files.at("state/" + std::string(StateFileName));
    ASSERT_NE(newState, oldState);
    ASSERT_TRUE(whole.files.contains("in/refused/" + packetName(night(rogue, 1, 900))));

    int killedAt = 0;
    for (;; ++killedAt) {
        MemoryDisk disk = start;
        disk.changesLeft = killedAt;
        try {
            mergeLeague(disk, request);
            break; // not killed: every step has been tried
        } catch (const Killed&) {
        }
        // The state's accepted packets are the old ones or the new ones.
        std::string why;
        const auto state = readState(disk.files.at("state/" + std::string(StateFileName)), why);
        ASSERT_TRUE(state) << killedAt << why;
        const auto oldMembers = readState(oldState, why)->members;
        const auto newMembers = readState(newState, why)->members;
        const auto same = [](const auto& a, const auto& b) {
            return a.size() == b.size() &&
                   std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
                       return x.first == y.first && x.second.sequence == y.second.sequence &&
                              x.second.body == y.second.body;
                   });
        };
        EXPECT_TRUE(same(state->members, oldMembers) || same(state->members, newMembers))
            << "killed before change " << killedAt;
        disk.changesLeft = -1;
        mergeLeague(disk, request);
        EXPECT_EQ(disk.files, whole.files) << "killed before change " << killedAt;
    }
    // The state, four outputs, the hub's packet, the state again, three
    // moves and the state once more.
    EXPECT_GE(killedAt, 10);
}

} // namespace
} // namespace qm::league
