#include "league/merge.h"

#include "league/board.h"
#include "platform/visible_text.h"

#include <algorithm>

namespace qm::league {

namespace {

// A members file and a state far past any real one are not read whole.
constexpr std::size_t MostListBytes = 4 * 1024 * 1024;
constexpr char DoneBox[] = "done";
constexpr char RefusedBox[] = "refused";

std::string in(const std::string& dir, const std::string& name) {
    return dir + "/" + name;
}

// Writes path only when it would change, so that a merge with nothing new
// leaves every file as it was.
std::string writeIfChanged(Disk& disk, const std::string& path, const std::string& bytes) {
    const auto now = disk.read(path, bytes.size());
    if (now.bytes && *now.bytes == bytes) {
        return "";
    }
    return disk.write(path, bytes);
}

} // namespace

std::optional<Refusal> judgePacket(const std::string& name, std::string_view bytes,
                                   const Members& members, State& state) {
    const auto read = readPacket(bytes, PacketKind::Member);
    if (const auto* refusal = std::get_if<Refusal>(&read)) {
        return *refusal;
    }
    const ReadPacket& packet = std::get<ReadPacket>(read);
    if (packet.packet.league != members.league) {
        return Refusal::AnotherLeague;
    }
    const Member* member = members.find(packet.packet.bbs);
    if (member == nullptr) {
        return Refusal::UnknownBbs;
    }
    if (!verifies(packet.body, packet.signature, member->key)) {
        return Refusal::BadSignature;
    }
    // The name is the mailer's and anyone's to change: it must be the one
    // its signed contents give, so no packet passes as another's.
    if (packetName(packet.packet) != name) {
        return Refusal::WrongName;
    }
    if (packet.packet.round < members.round) {
        return Refusal::StaleRound;
    }
    if (packet.packet.round > members.round) {
        return Refusal::FutureRound;
    }
    // A member given a new key starts its sequence again: the old key's
    // numbers are no measure of the new one's.
    const std::string key = base64(
        std::string_view(reinterpret_cast<const char*>(member->key.data()), member->key.size()));
    const auto before = state.members.find(packet.packet.bbs);
    if (before != state.members.end() &&
        (before->second.key.empty() || before->second.key == key) &&
        packet.packet.sequence <= before->second.sequence) {
        return packet.packet.sequence < before->second.sequence ? Refusal::OlderSequence
               : packet.body == before->second.body             ? Refusal::Replayed
                                                                : Refusal::ReusedSequence;
    }
    state.members[packet.packet.bbs] = {packet.packet.round, packet.packet.sequence, packet.body,
                                        packet.signature, key};
    return std::nullopt;
}

MergeResult mergeLeague(Disk& disk, const MergeRequest& request) {
    MergeResult result;
    const auto cannot = [&](const std::string& line) {
        result.status = 2;
        result.errors.push_back(line);
        return result;
    };
    const auto membersFile = disk.read(request.members, MostListBytes);
    if (!membersFile.bytes || membersFile.bytes->size() > MostListBytes) {
        return cannot(request.members + ": " +
                      (membersFile.bytes ? "too big for a members file" : membersFile.why));
    }
    std::string why;
    const auto members = readMembers(*membersFile.bytes, why);
    if (!members) {
        return cannot(request.members + ": " + why);
    }
    const std::string statePath = in(request.state, StateFileName);
    const auto stateFile = disk.read(statePath, MostListBytes);
    State state;
    if (stateFile.bytes) {
        const auto read = stateFile.bytes->size() > MostListBytes
                              ? std::nullopt
                              : readState(*stateFile.bytes, why);
        if (!read) {
            return cannot(statePath + ": " + why);
        }
        state = *read;
    } else if (!stateFile.missing) {
        return cannot(statePath + ": " + stateFile.why);
    }
    if (!state.league.empty() && state.league != members->league) {
        return cannot(statePath + ": the state of the league " + state.league + ", not of " +
                      members->league);
    }
    state.league = members->league;
    // (1) What an ended merge had decided and not yet done.
    for (const auto& pending : state.pending) {
        const auto file = disk.read(in(request.inbound, pending.name), MostPacketBytes);
        if (file.bytes && shortHash(*file.bytes) == pending.hash) {
            if (const auto failed = disk.move(request.inbound, pending.name, pending.box);
                !failed.empty()) {
                return cannot(in(request.inbound, pending.name) + ": " + failed);
            }
        }
    }

    // Done: no packet is left to a later merge's first step, which would
    // take a replay of it for the packet it had read.
    state.pending.clear();
    const std::vector<platform::Entry> names = disk.list(request.inbound, why);
    if (!why.empty()) {
        return cannot(request.inbound + ": " + why);
    }
    const auto refuse = [&](const std::string& name, Refusal refusal) {
        result.errors.push_back(platform::shownArgument(in(request.inbound, name)) +
                                ": refused: " + std::string(wordsOf(refusal)));
        result.status = std::max(result.status, 1);
    };

    // (2) The packets, judged in the order of their names, which is each
    // member's order of sequence.
    const auto boardBefore = mergedRows(*members, state);
    State next = state;
    std::vector<Pending> read;
    for (const auto& entry : names) {
        const std::string& name = entry.name;
        const bool regular = entry.regular;
        if (!looksLikePacketName(name, PacketKind::Member)) {
            continue;
        }
        // Neither a name no packet has nor what is no file is read or kept
        // in the state: it is moved out of the way at once, as no state
        // changes with it.
        if (!regular || !packetNameBytes(name)) {
            refuse(name, regular ? Refusal::OddName : Refusal::NotAFile);
            if (const auto failed = disk.move(request.inbound, name, RefusedBox); !failed.empty()) {
                result.errors.push_back(platform::shownArgument(in(request.inbound, name)) + ": " +
                                        failed);
                result.status = 3;
            }
            continue;
        }
        const auto file = disk.read(in(request.inbound, name), MostPacketBytes);
        if (!file.bytes) {
            result.errors.push_back(in(request.inbound, name) + ": left in place: " + file.why);
            result.status = 1;
            continue;
        }
        const auto hash = shortHash(*file.bytes);
        const auto refusal = judgePacket(name, *file.bytes, *members, next);
        if (refusal) {
            refuse(name, *refusal);
        }
        read.push_back({name, refusal ? RefusedBox : DoneBox, hash});
    }
    next.pending = read;
    const auto board = mergedRows(*members, next);
    const auto drawn = drawBoard(members->league, members->round, board);
    if (drawn.json != drawBoard(members->league, members->round, boardBefore).json) {
        ++next.board;
    }

    // (3) The state, naming where each packet goes.
    if (const auto failed = writeIfChanged(disk, statePath, stateText(next)); !failed.empty()) {
        return cannot(statePath + ": " + failed);
    }

    // (4) The outputs, drawn from the state.
    const std::pair<const std::string*, const std::string*> outputs[] = {
        {&request.ans, &drawn.ans},
        {&request.txt, &drawn.txt},
        {&request.html, &drawn.html},
        {&request.json, &drawn.json}};
    for (const auto& [path, bytes] : outputs) {
        if (!path->empty()) {
            if (const auto failed = writeIfChanged(disk, *path, *bytes); !failed.empty()) {
                result.errors.push_back(*path + ": " + failed);
                result.status = std::max(result.status, 3);
            }
        }
    }
    if (!request.publish.empty() && request.hubKey && next.published != next.board) {
        Packet packet{PacketKind::Board,
                      members->league,
                      request.hubKey->bbs,
                      members->round,
                      next.board,
                      request.time,
                      board};
        const auto path = in(request.publish, packetName(packet));
        if (const auto failed = disk.write(path, signedPacket(packet, *request.hubKey));
            !failed.empty()) {
            result.errors.push_back(path + ": " + failed);
            result.status = std::max(result.status, 3);
        } else {
            next.published = next.board;
            if (const auto again = disk.write(statePath, stateText(next)); !again.empty()) {
                return cannot(statePath + ": " + again);
            }
        }
    }

    // (5) The packets, out of the inbound box.
    for (const auto& packet : read) {
        if (const auto failed = disk.move(request.inbound, packet.name, packet.box);
            !failed.empty()) {
            result.errors.push_back(in(request.inbound, packet.name) + ": " + failed);
            result.status = std::max(result.status, 3);
        }
    }
    if (!read.empty() && result.status < 3) {
        next.pending.clear();
        if (const auto failed = disk.write(statePath, stateText(next)); !failed.empty()) {
            return cannot(statePath + ": " + failed);
        }
    }
    return result;
}

} // namespace qm::league
