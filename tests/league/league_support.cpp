/*
 * Builds a small league in a temporary directory and drives the real programs over it. The
 * constructor makes each member's game, key and outbox and then the members file; after that a
 * test calls night to have a packet made, carry to bring the packets to the hub, and merge to have
 * them read. The packet helpers split and sign files by hand, using the same layout the programs
 * write. The last two functions work out the expected board from the members' own rankings,
 * without the hub's code.
 */
#include "league_support.h"

#include "world.h"

#include <sodium.h>

#include <algorithm>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace qm::test {

std::filesystem::path leagueBinary() {
    return QMRANK_LEAGUE_BINARY;
}

// Relative paths among the arguments are taken from dir: a key file named without a directory ends
// up there.
ProgramResult runLeague(const std::filesystem::path& dir, std::vector<std::string> arguments) {
    return runProgram(leagueBinary(), dir, withArguments(std::move(arguments)));
}

std::string fileText(const std::filesystem::path& path) {
    // Binary mode keeps each byte, on which signatures and exact sizes depend. A file that cannot
    // be opened gives an empty string, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const std::filesystem::path& path, const std::string& text) {
    // The stream is a temporary, so the file is closed, and its bytes written out, before the next
    // statement runs.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string secretOf(const std::filesystem::path& keyFile) {
    const std::string text = fileText(keyFile);
    const auto at = text.find("\nsecret\t");
    EXPECT_NE(at, std::string::npos) << text;
    // The searched text is 8 characters long, so the value starts at at + 8 and runs to the end of
    // its line, or of the file if no newline follows.
    const std::string encoded = text.substr(at + 8, text.find('\n', at + 8) - at - 8);
    std::string secret(crypto_sign_SECRETKEYBYTES, '\0');
    std::size_t length = 0;
    // With no place given for the end of parsing, libsodium returns 0 only if the whole text was
    // decoded. A key that is too short still passes that, which is why the length is checked as
    // well.
    EXPECT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(secret.data()), secret.size(),
                                encoded.data(), encoded.size(), nullptr, &length, nullptr,
                                sodium_base64_VARIANT_ORIGINAL),
              0);
    EXPECT_EQ(length, secret.size());
    return secret;
}

std::string signedWith(const std::string& body, const std::string& secret) {
    // sodium_init returns 1 when the library is already set up, so only a negative result is a
    // failure.
    EXPECT_GE(sodium_init(), 0);
    unsigned char signature[crypto_sign_BYTES];
    // Signs the body alone, without the newline after it. libsodium reads
    // crypto_sign_SECRETKEYBYTES from the secret whatever the string's size, so the caller must
    // pass a whole key.
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(body.data()),
                         body.size(), reinterpret_cast<const unsigned char*>(secret.data()));
    // The macro counts the closing null: 64 bytes become 88 characters, and the array holds 89.
    char encoded[sodium_base64_ENCODED_LEN(crypto_sign_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(encoded, sizeof encoded, signature, sizeof signature,
                      sodium_base64_VARIANT_ORIGINAL);
    return body + "\nsignature " + encoded + "\n";
}

std::string bodyOf(const std::string& packet) {
    // The JSON stands on one line, so the first newline ends it. Text without a newline comes back
    // whole.
    return packet.substr(0, packet.find('\n'));
}

LeagueOnDisk::LeagueOnDisk(const std::string& league, const std::vector<std::string>& names,
                           std::uint64_t seed)
    : league_(league) {
    std::filesystem::create_directories(inbound());
    std::filesystem::create_directories(state());
    for (std::size_t i = 0; i < names.size(); ++i) {
        MemberBbs bbs;
        bbs.name = names[i];
        const auto home = root() / ("bbs" + std::to_string(i));
        bbs.game = home / "game";
        bbs.key = home / "league.key";
        bbs.outbox = home / "outbox";
        std::filesystem::create_directories(bbs.game);
        std::filesystem::create_directories(bbs.outbox);
        // Neighbouring seeds give each member another world, and the same one on each run.
        world::randomWorld(seed + i).writeTo(bbs.game);
        const auto made =
            runLeague(home, {"keygen", "--league", league, "--bbs", bbs.name, bbs.key.string()});
        EXPECT_EQ(made.status, 0) << made.err;
        // The first line keygen prints is the member's entry for the members file.
        bbs.publicLine = made.out.substr(0, made.out.find('\n'));
        bbses_.push_back(bbs);
    }
    writeMembers(1);
}

void LeagueOnDisk::writeMembers(std::int64_t round) {
    std::string text = "# the league's members\n";
    for (const auto& bbs : bbses_) {
        text += bbs.publicLine + "\n";
    }
    text += "round\t" + std::to_string(round) + "\n";
    writeText(members(), text);
    round_ = round;
}

std::filesystem::path LeagueOnDisk::night(MemberBbs& bbs) {
    // The name of the new packet is found by comparing the box before and after, so packets still
    // waiting from earlier nights are passed over. If none is new, the test is marked failed and
    // the path returned is empty.
    const auto before = snapshot(bbs.outbox);
    const auto run =
        runQmrankIn(bbs.game, withArguments({"--quiet", "--league-packet", bbs.outbox.string(),
                                             "--league-key", bbs.key.string()}));
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    for (const auto& [name, bytes] : snapshot(bbs.outbox)) {
        if (std::none_of(before.begin(), before.end(),
                         [&](const auto& file) { return file.first == name; })) {
            return bbs.outbox / name;
        }
    }
    ADD_FAILURE() << "no new packet in " << bbs.outbox;
    return {};
}

void LeagueOnDisk::carry() {
    for (const auto& bbs : bbses_) {
        for (const auto& entry : std::filesystem::directory_iterator(bbs.outbox)) {
            // Both boxes lie under the same temporary root, so a rename is enough. After it, paths
            // that night returned no longer lead to a file.
            std::filesystem::rename(entry.path(), inbound() / entry.path().filename());
        }
    }
}

ProgramResult LeagueOnDisk::merge(std::vector<std::string> more) {
    std::vector<std::string> words = {"merge",
                                      "--members",
                                      members().string(),
                                      "--inbound",
                                      inbound().string(),
                                      "--state",
                                      state().string(),
                                      "--txt",
                                      (root() / "league.txt").string(),
                                      "--ans",
                                      (root() / "league.ans").string(),
                                      "--html",
                                      (root() / "league.html").string(),
                                      "--json",
                                      (root() / "league.json").string()};
    words.insert(words.end(), more.begin(), more.end());
    return runLeague(root(), words);
}

std::vector<BoardRow> rowsOfRankings(const std::string& rankingsTxt, const std::string& bbs) {
    std::vector<BoardRow> rows;
    std::istringstream lines(rankingsTxt);
    int number = 0;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (++number <= 7) {
            continue; // the heading
        }
        // A rank line has at least 18 characters before its name, so a short indented one can only
        // be the second Type word of the row above. A row must therefore come first.
        if (line.size() < 8 && line.starts_with("  ")) {
            rows.back().second = line.substr(2); // "  KLNG" under "  FED"
            continue;
        }
        // Rank (4), value (14), then the name cell and the team up to the
        // last "  TYPE".
        const auto typeAt = line.rfind("  ");
        BoardRow row;
        row.memberRank = std::stoi(line.substr(0, 4));
        row.value = std::stoll(line.substr(4, 14));
        row.bbs = bbs;
        // Rank and value take 4 + 14 = 18 characters. The rest keeps its spaces, so that the cell
        // can be printed again exactly as the member drew it.
        row.rest = line.substr(18, typeAt - 18);
        row.type = line.substr(typeAt + 2);
        rows.push_back(row);
    }
    return rows;
}

std::string expectedLeagueText(const std::string& league, std::vector<BoardRow> rows) {
    // Highest value first, then the BBS name, then the member's own rank. At 500 each, Anchor's
    // third row comes before Bay's first, because the name is compared before the rank.
    std::stable_sort(rows.begin(), rows.end(), [](const BoardRow& a, const BoardRow& b) {
        if (a.value != b.value) {
            return a.value > b.value;
        }
        if (a.bbs != b.bbs) {
            return a.bbs < b.bbs;
        }
        return a.memberRank < b.memberRank;
    });
    std::string text = "\r\n-%:%-  Drennavar  -%:%-\r\n\r\n        League " + league +
                       "\r\n\r\n"
                       "Rank     Value           Ship/Player Name      Team  Type  BBS\r\n"
                       "#**#  #**********#    #*********************#  #**#  #**#  "
                       "#*************#\r\n";
    int rank = 0;
    for (const auto& row : rows) {
        // Room for the widest numbers: 11 characters for an int, 20 for a long long and the
        // closing null make 32.
        char start[32];
        // Ranks are counted anew over the whole league, and equal values still get different
        // ranks.
        std::snprintf(start, sizeof start, "%4d%14lld", ++rank, row.value);
        std::string type = "  " + row.type;
        // Fills the cell to two spaces and four letters, so "FED" gets one space more and the BBS
        // column lines up. A longer word is not cut.
        type.resize(std::max<std::size_t>(type.size(), 6), ' ');
        text += start + row.rest + type + "  " + row.bbs + "\r\n";
        if (!row.second.empty()) {
            text += "  " + row.second + "\r\n";
        }
    }
    return text;
}

} // namespace qm::test
