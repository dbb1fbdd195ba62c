/*
 * Gets a member's key ready, builds its packet and puts it in the outbound box. prepareSender must
 * succeed first; boardPacket then numbers the packet one above the stored sequence, and sendPacket
 * records that number before it writes the file. The Sender is not changed by sending, so a second
 * packet from the same one would get the same number: prepare a new Sender for each packet.
 */
#include "league/sender.h"

#include "failure/sites.h"
#include "league/disk.h"
#include "league/leftovers.h"
#include "platform/same_file.h"
#include "platform/visible_text.h"
#include "ranking/ranking.h"
#include "report/rows_json.h"

namespace qm::league {

namespace {

// The cap for reading the key file and its state file alike.
constexpr std::size_t MostKeyFile = 4096;

// A path as the words show it.
std::string shownPath(std::string_view path) {
    std::string text = "'";
    text += platform::shownArgument(path);
    text += '\'';
    return text;
}

// A DIR or KEYFILE that cannot be used refuses the run as a file not found
// does, whatever the cause: the words say which.
RunFailure refusal(Site site, std::string why) {
    RunFailure failure{platform::code::FileNotFound, site};
    failure.detail = std::move(why);
    return failure;
}

// Takes one line, name, tab, digits, off the front of rest and gives its number. rest moves past
// the line even when the digits are then refused, so a caller must give up on the whole text after
// a failure.
std::optional<std::int64_t> numberAfter(std::string_view& rest, std::string_view name,
                                        std::int64_t least, std::int64_t most) {
    const auto end = rest.find('\n');
    // The tab test also ensures that the newline lies beyond the name, so the length below cannot
    // wrap. For "round\t12\n" end is 8, and substr(6, 2) gives "12".
    if (end == std::string_view::npos || !rest.starts_with(name) ||
        rest.substr(name.size(), 1) != "\t") {
        return std::nullopt;
    }
    const std::string digits(rest.substr(name.size() + 1, end - name.size() - 1));
    rest.remove_prefix(end + 1);
    // At most 16 digits always fit std::stoll, which would otherwise throw on overflow. Allowing
    // digits only keeps out signs and spaces, which it would accept.
    if (digits.empty() || digits.size() > 16 ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const auto number = std::stoll(digits);
    return number < least || number > most ? std::nullopt : std::optional(number);
}

} // namespace

namespace {

// Windows takes either slash as a separator; elsewhere a backslash is an ordinary character of a
// name.
std::size_t lastSeparator(const std::string& path) {
#ifdef _WIN32
    return path.find_last_of("/\\");
#else
    return path.find_last_of('/');
#endif
}

} // namespace

std::string fileNameOf(const std::string& path) {
    const auto slash = lastSeparator(path);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "key" gives ".", "/key" gives "/" and "/a/key" gives "/a". The root needs its own case, or its
// path would come out empty.
std::string directoryOf(const std::string& path) {
    const auto slash = lastSeparator(path);
    return slash == std::string::npos ? "."
           : slash == 0               ? path.substr(0, 1)
                                      : path.substr(0, slash);
}

std::string keyStatePath(const std::string& keyPath) {
    return keyPath + ".state";
}

// readKeyState accepts just this order of lines and nothing after them, so the two must change
// together.
std::string keyStateText(const KeyState& state) {
    return "round\t" + std::to_string(state.round) + "\nsequence\t" +
           std::to_string(state.sequence) + "\n";
}

std::optional<KeyState> readKeyState(std::string_view text) {
    const auto round = numberAfter(text, "round", 1, MostRound);
    // One below MostSequence, so that the next packet's number, one higher, is still in range. The
    // lines are read in separate statements because each call moves text on to the next line.
    const auto sequence = numberAfter(text, "sequence", 0, MostSequence - 1);
    if (!round || !sequence || !text.empty()) {
        return std::nullopt;
    }
    return KeyState{*round, *sequence};
}

// Each check that fails fills refused and ends the function; on success refused is left as it was.
// The state is read last, once the key itself has been accepted.
std::optional<Sender> prepareSender(const std::string& dir, const std::string& keyPath,
                                    RunFailure& refused) {
    if (!cryptoReady()) {
        refused = refusal(reportSite::readLeagueKey,
                          "the system gives no randomness for the league's keys");
        return std::nullopt;
    }
    // The key and the state are empty here and are filled in below as each is read.
    Sender sender{dir, keyPath, {}, {}};
    if (const auto problem = platform::usableDirectory(dir); !problem.empty()) {
        refused = refusal(reportSite::openLeagueBox,
                          "the --league-packet directory " + shownPath(dir) + ": " + problem);
        return std::nullopt;
    }
    // The run is in the game's directory: a packet there is among the
    // game's files, and never reaches the mailer.
    if (platform::nameOneFile(dir, ".")) {
        refused = refusal(reportSite::openLeagueBox,
                          "the --league-packet directory " + shownPath(dir) +
                              ": the game's own directory; a packet goes into the mailer's "
                              "outbound box");
        return std::nullopt;
    }
    const auto keyFile = platform::readUpTo(keyPath, MostKeyFile);
    if (!keyFile.bytes) {
        refused = refusal(reportSite::readLeagueKey,
                          "the --league-key file " + shownPath(keyPath) + ": " + keyFile.why);
        return std::nullopt;
    }
    std::string broken;
    const auto key = readKeyFile(*keyFile.bytes, broken);
    if (!key) {
        refused = refusal(reportSite::readLeagueKey,
                          "the --league-key file " + shownPath(keyPath) + ": " + broken);
        return std::nullopt;
    }
    // Only a key is judged for who may read it.
    if (const auto open = platform::privateToUser(keyPath); !open.empty()) {
        refused = refusal(reportSite::readLeagueKey,
                          "the --league-key file " + shownPath(keyPath) + ": a secret key " + open);
        return std::nullopt;
    }
    sender.key = *key;
    const auto statePath = keyStatePath(keyPath);
    // The sequence number is taken beside the key after the run: a
    // directory it cannot be written to stops the run before it starts.
    const std::string keyDir = directoryOf(keyPath);
    if (const auto problem = platform::usableDirectory(keyDir); !problem.empty()) {
        refused = refusal(reportSite::readLeagueKey, "the directory of the --league-key file " +
                                                         shownPath(keyPath) + ": " + problem);
        return std::nullopt;
    }
    const auto stateFile = platform::readUpTo(statePath, MostKeyFile);
    if (stateFile.bytes) {
        const auto state = readKeyState(*stateFile.bytes);
        if (!state) {
            refused =
                refusal(reportSite::readLeagueKey,
                        shownPath(statePath) + " is not the round and sequence of a league key");
            return std::nullopt;
        }
        sender.state = *state;
    } else {
        // A missing state is not replaced by a fresh one: sequence 0 would number the next packet
        // 1 again.
        refused = refusal(reportSite::readLeagueKey,
                          shownPath(statePath) + ": " +
                              (stateFile.missing ? std::string(MissingKeyState) : stateFile.why));
        return std::nullopt;
    }
    if (sender.state.sequence + 1 > MostSequence) {
        refused = refusal(reportSite::readLeagueKey,
                          "every sequence number of " + shownPath(statePath) + " has been given");
        return std::nullopt;
    }
    return sender;
}

// Only proposes the next sequence number; nothing is recorded until sendPacket. The rows leave bbs
// empty, as signedPacket writes that field for a board only.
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
        // A null team leaves the optional empty, and signedPacket turns it back into null.
        if (!row["team"].is_null()) {
            out.team = row["team"].get<std::int32_t>();
        }
        out.types = row["types"].get<std::vector<std::string>>();
        packet.rows.push_back(std::move(out));
    }
    return packet;
}

std::optional<RunFailure> sendPacket(const Sender& sender, const Packet& packet) {
    const auto failed = [](Site site, std::string why) {
        RunFailure failure{platform::code::GeneralFailure, site};
        failure.detail = std::move(why);
        return failure;
    };
    const auto statePath = keyStatePath(sender.keyPath);
    // A copy, so the round is kept and only the sequence moves on.
    KeyState taken = sender.state;
    taken.sequence = packet.sequence;
    // The number is spent from here on, even if the packet is never written. With 7 stored, packet
    // 8 first stores 8; if the next write fails, the following run sends 9 and the league sees a
    // gap, not a repeat.
    if (const auto why = systemDisk().write(statePath, keyStateText(taken)); !why.empty()) {
        return failed(reportSite::takeLeagueSequence, shownPath(statePath) + ": " + why);
    }
    const std::string path = sender.dir + "/" + packetName(packet);
    if (const auto why = systemDisk().write(path, signedPacket(packet, sender.key)); !why.empty()) {
        return failed(reportSite::writeLeaguePacket, shownPath(path) + ": " + why);
    }
    // What runs killed outright left in the box and beside the key; one
    // that cannot be removed is never sent (binkd sends no hidden file).
    removeStaleWrites(sender.dir);
    removeStaleWrites(directoryOf(sender.keyPath));
    return std::nullopt;
}

} // namespace qm::league
