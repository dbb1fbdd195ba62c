// A league on disk for the tests: member BBSes, each with its game, its key
// and its outbound box, and a hub with its members file, inbound box and
// state, run with the real programs. Packets are also made here by hand,
// signed with libsodium directly, so that a test can send the hub what no
// qmrank would.
#pragma once

#include "program.h"

#include <filesystem>
#include <string>
#include <vector>

namespace qm::test {

std::filesystem::path leagueBinary();

ProgramResult runLeague(const std::filesystem::path& dir, std::vector<std::string> arguments);

std::string fileText(const std::filesystem::path& path);
void writeText(const std::filesystem::path& path, const std::string& text);

// The secret of a key file keygen wrote, as libsodium takes it.
std::string secretOf(const std::filesystem::path& keyFile);
// body, then its signature line, as a packet file holds them.
std::string signedWith(const std::string& body, const std::string& secret);
// The signed line of a packet file.
std::string bodyOf(const std::string& packet);

struct MemberBbs {
    std::string name;
    std::filesystem::path game;   // its game directory
    std::filesystem::path key;    // its key file
    std::filesystem::path outbox; // where its qmrank puts packets
    std::string publicLine;
};

class LeagueOnDisk {
  public:
    // Members named names, each with a random world of its own seed.
    LeagueOnDisk(const std::string& league, const std::vector<std::string>& names,
                 std::uint64_t seed);

    const std::filesystem::path& root() const { return dir_.path(); }
    std::filesystem::path members() const { return root() / "members.txt"; }
    std::filesystem::path inbound() const { return root() / "inbound"; }
    std::filesystem::path state() const { return root() / "state"; }
    std::vector<MemberBbs>& bbses() { return bbses_; }

    // The members file: every member's line and the round.
    void writeMembers(std::int64_t round);
    // One night of a member: qmrank with --league-packet; its packet's
    // path in its outbound box.
    std::filesystem::path night(MemberBbs& bbs);
    // Moves every packet of every member's outbound box to the hub's
    // inbound box, as a mailer would.
    void carry();
    // qmrank-league merge with the outputs in the hub's directory.
    ProgramResult merge(std::vector<std::string> more = {});

  private:
    TempDir dir_;
    std::string league_;
    std::vector<MemberBbs> bbses_;
    std::int64_t round_ = 1;
};

// The rows of a rankings.txt, each with its BBS, merged as a league would:
// the expected league board's rows, drawn as its text is.
struct BoardRow {
    long long value;
    std::string bbs;
    int memberRank;
    std::string rest;   // the name cell and the team, as the member drew them
    std::string type;   // the first Type word
    std::string second; // a second Type word, or empty
};
std::vector<BoardRow> rowsOfRankings(const std::string& rankingsTxt, const std::string& bbs);
std::string expectedLeagueText(const std::string& league, std::vector<BoardRow> rows);

} // namespace qm::test
