#include "league/sender.h"

#include "league/disk.h"
#include "ranking/ranking.h"
#include "report/rows_json.h"

namespace qm::league {

namespace {

constexpr std::size_t MostKeyFile = 4096;

std::optional<std::int64_t> numberAfter(std::string_view& rest, std::string_view name,
                                        std::int64_t least, std::int64_t most) {
    const auto end = rest.find('\n');
    if (end == std::string_view::npos || !rest.starts_with(name) ||
        rest.substr(name.size(), 1) != "\t") {
        return std::nullopt;
    }
    const std::string digits(rest.substr(name.size() + 1, end - name.size() - 1));
    rest.remove_prefix(end + 1);
    if (digits.empty() || digits.size() > 16 ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const auto number = std::stoll(digits);
    return number < least || number > most ? std::nullopt : std::optional(number);
}

} // namespace

std::string keyStatePath(const std::string& keyPath) {
    return keyPath + ".state";
}

std::string keyStateText(const KeyState& state) {
    return "round\t" + std::to_string(state.round) + "\nsequence\t" +
           std::to_string(state.sequence) + "\n";
}

std::optional<KeyState> readKeyState(std::string_view text) {
    const auto round = numberAfter(text, "round", 1, MostRound);
    const auto sequence = numberAfter(text, "sequence", 0, MostSequence - 1);
    if (!round || !sequence || !text.empty()) {
        return std::nullopt;
    }
    return KeyState{*round, *sequence};
}

std::optional<Sender> prepareSender(const std::string& dir, const std::string& keyPath,
                                    std::string& why) {
    if (!cryptoReady()) {
        why = "the system gives no randomness for the league's keys";
        return std::nullopt;
    }
    Sender sender{dir, keyPath, {}, {}};
    if (const auto problem = platform::usableDirectory(dir); !problem.empty()) {
        why = "the --league-packet DIR " + dir + ": " + problem;
        return std::nullopt;
    }
    const auto keyFile = platform::readUpTo(keyPath, MostKeyFile);
    if (!keyFile.bytes) {
        why = "the --league-key KEYFILE " + keyPath + ": " + keyFile.why;
        return std::nullopt;
    }
    std::string broken;
    const auto key = readKeyFile(*keyFile.bytes, broken);
    if (!key) {
        why = "the --league-key KEYFILE " + keyPath + ": " + broken;
        return std::nullopt;
    }
    sender.key = *key;
    const auto statePath = keyStatePath(keyPath);
    // The sequence number is taken beside the key after the run: a
    // directory it cannot be written to stops the run before it starts.
    const auto slash = keyPath.find_last_of('/');
    const std::string keyDir = slash == std::string::npos ? "." : keyPath.substr(0, slash + 1);
    if (const auto problem = platform::usableDirectory(keyDir); !problem.empty()) {
        why = "the --league-key KEYFILE's directory " + keyDir + ": " + problem;
        return std::nullopt;
    }
    const auto stateFile = platform::readUpTo(statePath, MostKeyFile);
    if (stateFile.bytes) {
        const auto state = readKeyState(*stateFile.bytes);
        if (!state) {
            why = statePath + ": not the round and sequence of a league key";
            return std::nullopt;
        }
        sender.state = *state;
    } else if (!stateFile.missing) {
        why = statePath + ": " + stateFile.why;
        return std::nullopt;
    }
    if (sender.state.sequence + 1 > MostSequence) {
        why = statePath + ": every sequence number has been given";
        return std::nullopt;
    }
    return sender;
}

Packet boardPacket(const Sender& sender, const std::vector<ListEntry>& entries,
                   const std::string& time) {
    Packet packet{PacketKind::Member,
                  sender.key.league,
                  sender.key.bbs,
                  sender.state.round,
                  sender.state.sequence + 1,
                  time,
                  {}};
    // The rows as the history and the dry run's JSON give them.
    for (const auto& row : rowsJson(entries, Baseline(LastRankedPlayer + 1))) {
        Row out;
        out.rank = row["rank"].get<std::int32_t>();
        out.player = row["player"].get<std::int32_t>();
        out.name = row["name"].get<std::string>();
        out.value = row["value"].get<std::int32_t>();
        if (!row["team"].is_null()) {
            out.team = row["team"].get<std::int32_t>();
        }
        out.types = row["types"].get<std::vector<std::string>>();
        packet.rows.push_back(std::move(out));
    }
    return packet;
}

std::string sendPacket(const Sender& sender, const Packet& packet) {
    const auto statePath = keyStatePath(sender.keyPath);
    KeyState taken = sender.state;
    taken.sequence = packet.sequence;
    if (const auto failed = systemDisk().write(statePath, keyStateText(taken)); !failed.empty()) {
        return statePath + ": " + failed;
    }
    const std::string path = sender.dir + "/" + packetName(packet);
    if (const auto failed = systemDisk().write(path, signedPacket(packet, sender.key));
        !failed.empty()) {
        return path + ": " + failed;
    }
    return "";
}

} // namespace qm::league
