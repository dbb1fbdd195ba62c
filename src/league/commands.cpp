#include "league/commands.h"

#include "league/board.h"
#include "league/disk.h"
#include "league/leftovers.h"
#include "league/merge.h"
#include "league/sender.h"
#include "platform/league_files.h"
#include "platform/line_end.h"
#include "platform/process.h"
#include "platform/same_file.h"
#include "platform/visible_text.h"
#include "run/history.h"

#include <map>
#include <variant>

namespace qm::league {

namespace {

constexpr std::size_t MostKeyFile = 4096;

void say(const std::string& line) {
    platform::writeStandardError(platform::withLineEnds("qmrank-league: " + line + "\n"));
}

int misuse(const std::string& problem) {
    say(problem + " (see qmrank-league --help)");
    return LeagueUsage;
}

// The options of one command: those named with a value, in any order,
// each once, and the operands.
struct Words {
    std::map<std::string, std::string> options;
    std::vector<std::string> operands;
    std::string problem;
};

Words readWords(std::span<const std::string> words, std::initializer_list<const char*> known) {
    Words read;
    for (std::size_t at = 0; at < words.size(); ++at) {
        const std::string& word = words[at];
        if (word.size() < 2 || word[0] != '-') {
            read.operands.push_back(word);
            continue;
        }
        const auto equals = word.find('=');
        const std::string name = word.substr(0, equals);
        if (std::find_if(known.begin(), known.end(), [&](const char* k) { return name == k; }) ==
            known.end()) {
            read.problem = "unknown option '" + name + "'";
            return read;
        }
        if (read.options.count(name) != 0) {
            read.problem = name + " is given twice";
            return read;
        }
        std::string value;
        if (equals != std::string::npos) {
            value = word.substr(equals + 1);
        } else if (at + 1 < words.size()) {
            value = words[++at];
        }
        if (value.empty()) {
            read.problem = name + " needs a value";
            return read;
        }
        read.options[name] = value;
    }
    return read;
}

std::optional<SecretKey> keyAt(const std::string& path, std::string& why) {
    const auto file = platform::readUpTo(path, MostKeyFile);
    if (!file.bytes) {
        why = path + ": " + file.why;
        return std::nullopt;
    }
    if (const auto open = platform::privateToUser(path); !open.empty()) {
        why = path + ": a secret key " + open;
        return std::nullopt;
    }
    std::string broken;
    auto key = readKeyFile(*file.bytes, broken);
    if (!key) {
        why = path + ": " + broken;
    }
    return key;
}

int keygen(std::span<const std::string> words) {
    const Words read = readWords(words, {"--league", "--bbs"});
    if (!read.problem.empty()) {
        return misuse(read.problem);
    }
    if (read.options.size() != 2 || read.operands.size() != 1) {
        return misuse("keygen needs --league LEAGUE, --bbs \"BBS NAME\" and a KEYFILE");
    }
    const std::string& league = read.options.at("--league");
    const std::string& bbs = read.options.at("--bbs");
    if (!goodName(league) || !goodName(bbs)) {
        return misuse("a league and a BBS are named in 1 to 40 bytes of UTF-8, without "
                      "control characters or blanks at either end");
    }
    const SecretKey key = newKey(league, bbs);
    const std::string& path = read.operands.front();
    // The round and sequence begin with the key, so that a key found
    // without them is known for one whose numbers were lost.
    const std::string statePath = keyStatePath(path);
    if (platform::readUpTo(statePath, MostKeyFile).missing == false) {
        say(statePath + ": there is a file of that name already: a new key starts its own");
        return LeagueCannot;
    }
    if (const auto failed = platform::createPrivate(path, keyFileText(key)); !failed.empty()) {
        say(path + ": " + failed);
        return LeagueCannot;
    }
    if (const auto failed = platform::createPrivate(statePath, keyStateText(KeyState{}));
        !failed.empty()) {
        say(statePath + ": " + failed);
        return LeagueCannot;
    }
    return platform::writeStandardOutput(platform::withLineEnds(publicLine(key) + "\n"))
               ? LeagueSuccess
               : LeagueCannot;
}

int round(std::span<const std::string> words) {
    const Words read = readWords(words, {});
    if (!read.problem.empty()) {
        return misuse(read.problem);
    }
    if (read.operands.size() != 2) {
        return misuse("round needs a KEYFILE and the round N");
    }
    const std::string& number = read.operands[1];
    if (number.empty() || number.size() > 10 ||
        number.find_first_not_of("0123456789") != std::string::npos || std::stoll(number) < 1 ||
        std::stoll(number) > MostRound) {
        return misuse("the round is a whole number from 1 to 2147483647");
    }
    std::string why;
    const std::string& path = read.operands[0];
    if (!keyAt(path, why)) {
        say(why);
        return LeagueCannot;
    }
    const std::string statePath = keyStatePath(path);
    KeyState state;
    const auto file = platform::readUpTo(statePath, MostKeyFile);
    if (file.bytes) {
        const auto before = readKeyState(*file.bytes);
        if (!before) {
            say(statePath + ": not the round and sequence of a league key");
            return LeagueCannot;
        }
        state = *before;
    } else {
        say(statePath + ": " + (file.missing ? std::string(MissingKeyState) : file.why));
        return LeagueCannot;
    }
    state.round = std::stoll(number);
    if (const auto failed = platform::writeWhole(statePath, keyStateText(state)); !failed.empty()) {
        say(statePath + ": " + failed);
        return LeagueCannot;
    }
    return LeagueSuccess;
}

// Every output a file of its own, none of them one the merge reads or
// keeps, and every directory usable: all found before anything changes.
std::string mergeFilesProblem(const MergeRequest& request, const std::string& hubKey) {
    const std::pair<const char*, const std::string*> outputs[] = {{"--ans", &request.ans},
                                                                  {"--txt", &request.txt},
                                                                  {"--html", &request.html},
                                                                  {"--json", &request.json}};
    const std::string stateFile = request.state + "/" + StateFileName;
    const std::string lockFile = request.state + "/" + LockFileName;
    const std::pair<const char*, std::string> inputs[] = {
        {"the --members FILE", request.members},
        {"the --hub-key KEYFILE", hubKey},
        {"the hub key's round and sequence", hubKey.empty() ? "" : keyStatePath(hubKey)},
        {"the merge's state", stateFile},
        {"the merge's lock", lockFile}};
    const std::pair<const char*, std::string> boxes[] = {
        {"the --inbound DIR", request.inbound},
        {"the inbound's done/", request.inbound + "/done"},
        {"the inbound's refused/", request.inbound + "/refused"},
        {"the --state DIR", request.state},
        {"the --publish DIR", request.publish}};
    for (std::size_t i = 0; i < std::size(outputs); ++i) {
        const auto& [name, path] = outputs[i];
        if (path->empty()) {
            continue;
        }
        const std::string shown = std::string(name) + " " + platform::shownArgument(*path);
        for (std::size_t j = i + 1; j < std::size(outputs); ++j) {
            if (!outputs[j].second->empty() && platform::nameOneFile(*path, *outputs[j].second)) {
                return shown + ": the same file as " + outputs[j].first +
                       ": each output needs a file of its own";
            }
        }
        for (const auto& [what, input] : inputs) {
            if (!input.empty() && platform::nameOneFile(*path, input)) {
                return shown + ": " + what + ", which an output would replace";
            }
        }
        const std::string dir = directoryOf(*path);
        for (const auto& [what, box] : boxes) {
            if (!box.empty() && platform::nameOneFile(dir, box)) {
                return shown + ": in " + what + ", where no output goes";
            }
        }
        if (const auto problem = platform::usableDirectory(dir); !problem.empty()) {
            return shown + ": its directory " + platform::shownArgument(dir) + ": " + problem;
        }
    }
    if (const auto problem = platform::usableDirectory(request.inbound); !problem.empty()) {
        return "the --inbound DIR " + platform::shownArgument(request.inbound) + ": " + problem;
    }
    if (!request.publish.empty()) {
        if (const auto problem = platform::usableDirectory(request.publish); !problem.empty()) {
            return "the --publish DIR " + platform::shownArgument(request.publish) + ": " + problem;
        }
        if (platform::nameOneFile(request.publish, request.inbound)) {
            return "the --publish DIR " + platform::shownArgument(request.publish) +
                   ": the --inbound DIR, which the hub's own packets must stay out of";
        }
    }
    // The state's directory is the hub's own: made on the first merge.
    if (const auto failed = platform::makeDirectory(request.state); !failed.empty()) {
        return "the --state DIR " + platform::shownArgument(request.state) + ": " + failed;
    }
    if (const auto problem = platform::usableDirectory(request.state); !problem.empty()) {
        return "the --state DIR " + platform::shownArgument(request.state) + ": " + problem;
    }
    return "";
}

int merge(std::span<const std::string> words) {
    const Words read = readWords(words, {"--members", "--inbound", "--state", "--ans", "--txt",
                                         "--html", "--json", "--publish", "--hub-key"});
    if (!read.problem.empty()) {
        return misuse(read.problem);
    }
    const auto& o = read.options;
    if (!read.operands.empty()) {
        return misuse("unexpected argument '" + read.operands.front() + "'");
    }
    if (o.count("--members") == 0 || o.count("--inbound") == 0 || o.count("--state") == 0) {
        return misuse("merge needs --members FILE, --inbound DIR and --state DIR");
    }
    if (o.count("--publish") != o.count("--hub-key")) {
        return misuse("--publish DIR and --hub-key KEYFILE go together");
    }
    const auto value = [&](const char* name) {
        const auto found = o.find(name);
        return found == o.end() ? std::string() : found->second;
    };
    MergeRequest request{
        value("--members"), value("--inbound"), value("--state"),   value("--ans"), value("--txt"),
        value("--html"),    value("--json"),    value("--publish"), std::nullopt,   utcNow()};
    if (!cryptoReady()) {
        say("the system gives no randomness for the league's keys");
        return LeagueCannot;
    }
    if (!request.publish.empty()) {
        std::string why;
        request.hubKey = keyAt(value("--hub-key"), why);
        if (!request.hubKey) {
            say(why);
            return LeagueCannot;
        }
    }
    if (const auto problem = mergeFilesProblem(request, value("--hub-key")); !problem.empty()) {
        say(problem);
        return LeagueCannot;
    }
    // Two merges never interleave: the second waits for the first.
    if (const auto failed = platform::lockForLife(request.state + "/" + LockFileName);
        !failed.empty()) {
        say(request.state + "/" + LockFileName + ": " + failed);
        return LeagueCannot;
    }
    // What merges killed outright left, in the directories the hub owns.
    for (const auto* dir : {&request.state, &request.publish}) {
        if (!dir->empty()) {
            for (const auto& line : removeStaleWrites(*dir)) {
                say(line);
            }
        }
    }
    const MergeResult result = mergeLeague(systemDisk(), request);
    for (const auto& line : result.errors) {
        say(line);
    }
    return result.status;
}

int show(std::span<const std::string> words) {
    const Words read = readWords(words, {"--hub", "--ans", "--txt", "--html", "--json", "--seen"});
    if (!read.problem.empty()) {
        return misuse(read.problem);
    }
    if (read.options.count("--hub") == 0 || read.operands.size() != 1) {
        return misuse("show needs --hub KEYLINE and the hub's packet FILE");
    }
    if (!cryptoReady()) {
        say("the system gives no randomness for the league's keys");
        return LeagueCannot;
    }
    // The hub's public line itself, or a file that holds it.
    std::string line = read.options.at("--hub");
    auto hub = readPublicLine(line);
    if (!hub) {
        const auto file = platform::readUpTo(line, MostKeyFile);
        std::string text = file.bytes.value_or("");
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
            text.pop_back();
        }
        hub = readPublicLine(text);
    }
    if (!hub) {
        return misuse("--hub takes the hub's line LEAGUE<TAB>BBS NAME<TAB>PUBLIC KEY, or a file "
                      "holding it");
    }
    const std::string& path = read.operands.front();
    const auto file = platform::readUpTo(path, MostBoardBytes);
    if (!file.bytes) {
        say(path + ": " + file.why);
        return LeagueCannot;
    }
    // The newest board shown before: an older one is a rollback.
    const auto seenPath = read.options.find("--seen");
    std::optional<KeyState> seen;
    if (seenPath != read.options.end()) {
        const auto seenFile = platform::readUpTo(seenPath->second, MostKeyFile);
        if (seenFile.bytes) {
            seen = readKeyState(*seenFile.bytes);
            if (!seen) {
                say(seenPath->second + ": not the round and number of a board shown");
                return LeagueCannot;
            }
        } else if (!seenFile.missing) {
            say(seenPath->second + ": " + seenFile.why);
            return LeagueCannot;
        }
    }
    const auto packet = readPacket(*file.bytes, PacketKind::Board);
    std::optional<Refusal> refusal;
    if (const auto* why = std::get_if<Refusal>(&packet)) {
        refusal = *why;
    } else {
        const auto& good = std::get<ReadPacket>(packet).packet;
        const auto& signature = std::get<ReadPacket>(packet);
        refusal = good.league != hub->league ? std::optional(Refusal::AnotherLeague)
                  : good.bbs != hub->bbs     ? std::optional(Refusal::UnknownBbs)
                  : !verifies(signature.body, signature.signature, hub->key)
                      ? std::optional(Refusal::BadSignature)
                  // The name is the hub's: one packet never passes as another.
                  : packetName(good) != fileNameOf(path) ? std::optional(Refusal::WrongName)
                  : seen && good.round < seen->round     ? std::optional(Refusal::StaleRound)
                  : seen && good.round == seen->round && good.sequence < seen->sequence
                      ? std::optional(Refusal::OlderSequence)
                      : std::nullopt;
    }
    if (refusal) {
        say(path + ": refused: " + std::string(wordsOf(*refusal)));
        return LeagueRefused;
    }
    const auto& good = std::get<ReadPacket>(packet).packet;
    const BoardFiles drawn = drawBoard(good.league, good.round, good.rows);
    const std::pair<const char*, const std::string*> outputs[] = {{"--ans", &drawn.ans},
                                                                  {"--txt", &drawn.txt},
                                                                  {"--html", &drawn.html},
                                                                  {"--json", &drawn.json}};
    int status = LeagueSuccess;
    for (const auto& [name, bytes] : outputs) {
        if (const auto target = read.options.find(name); target != read.options.end()) {
            if (const auto failed = platform::writeWhole(target->second, *bytes); !failed.empty()) {
                say(target->second + ": " + failed);
                status = LeagueCannot;
            }
        }
    }
    if (seenPath != read.options.end() && status == LeagueSuccess) {
        if (const auto failed = platform::writeWhole(
                seenPath->second, keyStateText(KeyState{good.round, good.sequence}));
            !failed.empty()) {
            say(seenPath->second + ": " + failed);
            status = LeagueCannot;
        }
    }
    return status;
}

} // namespace

std::string leagueUsage() {
    return "usage: qmrank-league keygen --league LEAGUE --bbs \"BBS NAME\" KEYFILE\n"
           "       qmrank-league round KEYFILE N\n"
           "       qmrank-league merge --members FILE --inbound DIR --state DIR\n"
           "                     [--ans FILE] [--txt FILE] [--html FILE] [--json FILE]\n"
           "                     [--publish DIR --hub-key KEYFILE]\n"
           "       qmrank-league show --hub KEYLINE FILE\n"
           "                     [--ans FILE] [--txt FILE] [--html FILE] [--json FILE]\n"
           "                     [--seen FILE]\n"
           "       qmrank-league --help | --version\n"
           "\n"
           "A league of BBSes of one game: each member's qmrank writes a signed packet of\n"
           "its board (qmrank --league-packet DIR --league-key KEYFILE), a mailer carries\n"
           "it to the hub, and the hub merges every member's newest packet into the\n"
           "league's board.\n"
           "\n"
           "  keygen   a new key for a BBS, its secret in KEYFILE (mode 0600, never over a\n"
           "           file); prints the line for the hub's members file\n"
           "  round    the league's round N for the packets signed with KEYFILE, as the\n"
           "           coordinator announces it at a reset of the game\n"
           "  merge    judges every packet in the inbound box, keeps each member's newest,\n"
           "           writes the state and the outputs whole, moves each packet into\n"
           "           DIR/done/ or DIR/refused/ (saying why on standard error); --publish:\n"
           "           the league's board as a packet signed by the hub, for the members\n"
           "  show     checks the hub's packet against its public line and draws it;\n"
           "           --seen: keeps the newest board drawn, and refuses an older one\n"
           "\n"
           "Exit status: 0 done; 1 some packets refused (the good ones merged); 2 a file\n"
           "that must be read or made could not be (nothing changed); 3 an output or a\n"
           "move failed; 64 a wrong argument. The man page qmrank-league(1) says more.\n";
}

int runLeague(const std::vector<std::string>& words) {
    if (words.empty()) {
        return misuse("no command given");
    }
    const std::string& command = words.front();
    const std::span<const std::string> rest(words.begin() + 1, words.end());
    if ((command == "--help" || command == "-h") && rest.empty()) {
        return platform::writeStandardOutput(platform::withLineEnds(leagueUsage())) ? LeagueSuccess
                                                                                    : LeagueCannot;
    }
    if (command == "--version" && rest.empty()) {
        return platform::writeStandardOutput(
                   platform::withLineEnds("qmrank-league " QMRANK_VERSION "\n"))
                   ? LeagueSuccess
                   : LeagueCannot;
    }
    if (command == "keygen") {
        return keygen(rest);
    }
    if (command == "round") {
        return round(rest);
    }
    if (command == "merge") {
        return merge(rest);
    }
    if (command == "show") {
        return show(rest);
    }
    return misuse("unknown command '" + command + "'");
}

} // namespace qm::league
