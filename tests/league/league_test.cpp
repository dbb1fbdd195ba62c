// The league with the real programs: keys, a member's packet after its run,
// the hub's merge of what the wire brings, hostile packets among them.
#include "league/refusals.h"
#include "league_support.h"
#include "test_world.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::test {
namespace {

namespace fs = std::filesystem;

TEST(LeagueKeys, KeygenWritesTheSecretForItsOwnerAloneAndPrintsThePublicLine) {
    TempDir dir;
    const auto made = runLeague(
        dir.path(), {"keygen", "--league", "Galaxy", "--bbs", "The Rusty Anchor", "anchor.key"});
    ASSERT_EQ(made.status, 0) << made.err;
    struct stat status {};
    ASSERT_EQ(::stat((dir / "anchor.key").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // LEAGUE, TAB, BBS NAME, TAB, 32 bytes in base64 (44 characters).
    ASSERT_EQ(made.out.substr(0, 24), "Galaxy\tThe Rusty Anchor\t");
    EXPECT_EQ(made.out.size(), 24u + 44u + 1u) << made.out;
    EXPECT_EQ(made.out.back(), '\n');

    const std::string before = fileText(dir / "anchor.key");
    const auto again = runLeague(
        dir.path(), {"keygen", "--league", "Galaxy", "--bbs", "The Rusty Anchor", "anchor.key"});
    EXPECT_EQ(again.status, 2);
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(fileText(dir / "anchor.key"), before);
}

TEST(LeagueKeys, ArgumentsThatAreWrongAreRefusedBeforeAFileIsMade) {
    TempDir dir;
    const std::vector<std::vector<std::string>> wrong = {
        {},
        {"keygen", "--league", "Galaxy", "k"},
        {"keygen", "--league", "Ga\tlaxy", "--bbs", "B", "k"},
        {"keygen", "--league", "Galaxy", "--bbs", "B", "--colour", "k"},
        {"round", "k", "0"},
        {"merge", "--members", "m", "--inbound", "i"},
        {"merge", "--members", "m", "--inbound", "i", "--state", "s", "--publish", "p"},
        {"show", "k"},
        {"launch"},
    };
    for (const auto& words : wrong) {
        const auto refused = runLeague(dir.path(), words);
        EXPECT_EQ(refused.status, 64) << words.size() << refused.err;
        EXPECT_NE(refused.err.find("qmrank-league --help"), std::string::npos) << refused.err;
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(LeaguePacket, AKeyOrBoxThatCannotBeUsedStopsTheRunBeforeTheGameChanges) {
    LeagueOnDisk league("Galaxy", {"Anchor"}, 11);
    auto& bbs = league.bbses()[0];
    const auto game = snapshot(bbs.game);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {(league.root() / "no-such-box").string(), bbs.key.string()},
        {bbs.outbox.string(), (league.root() / "no-such.key").string()},
        {bbs.outbox.string(), league.members().string()}, // not a key file
        {bbs.key.string(), bbs.key.string()},             // not a directory
    };
    for (const auto& [box, key] : cases) {
        for (const char* view : {"", "--dry-run"}) {
            std::vector<std::string> words = {"--league-packet", box, "--league-key", key};
            if (*view != '\0') {
                words.insert(words.begin(), view);
            }
            const auto run = runQmrankIn(bbs.game, withArguments(words));
            EXPECT_EQ(run.status, 2) << box << " " << key << run.err;
            EXPECT_NE(run.err.find("qmrank: "), std::string::npos);
            EXPECT_EQ(snapshot(bbs.game), game) << box << " " << key;
        }
    }
    EXPECT_TRUE(fs::is_empty(bbs.outbox));
}

TEST(LeaguePacket, TheDryRunNamesThePacketAndTheRunWritesItWithTheNextSequence) {
    LeagueOnDisk league("Galaxy", {"Anchor"}, 12);
    auto& bbs = league.bbses()[0];
    const auto dry =
        runQmrankIn(bbs.game, withArguments({"--dry-run", "--league-packet", bbs.outbox.string(),
                                             "--league-key", bbs.key.string()}));
    ASSERT_EQ(dry.status, 0) << dry.err;
    EXPECT_TRUE(fs::is_empty(bbs.outbox));
    EXPECT_FALSE(fs::exists(bbs.key.string() + ".state"));

    const auto first = league.night(bbs);
    EXPECT_NE(dry.err.find("league packet " + first.filename().string() + " into"),
              std::string::npos)
        << dry.err;
    const auto second = league.night(bbs);
    EXPECT_NE(first, second);
    EXPECT_EQ(fileText(bbs.key.string() + ".state"), "round\t1\nsequence\t2\n");
    const std::string packet = fileText(second);
    EXPECT_LE(packet.size(), 65536u);
    // The game's own outputs are the run's without the option.
    const auto plain = completeRun(world::randomWorld(12));
    for (const auto& [name, bytes] : plain) {
        EXPECT_EQ(readFile(bbs.game / name), bytes) << name;
    }
    EXPECT_NE(packet.find("\"sequence\":2"), std::string::npos);
    EXPECT_NE(packet.find("\"league\":\"Galaxy\""), std::string::npos);
    EXPECT_NE(packet.find("\"bbs\":\"Anchor\""), std::string::npos);
}

TEST(LeagueMerge, TheBoardIsTheMembersBoardsMergedAndASecondMergeChangesNothing) {
    LeagueOnDisk league("Galaxy", {"Anchor", "Bay"}, 21);
    for (auto& bbs : league.bbses()) {
        league.night(bbs);
    }
    league.carry();
    const auto merged = league.merge();
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(merged.err, "");
    std::vector<BoardRow> rows;
    for (const auto& bbs : league.bbses()) {
        const auto own = rowsOfRankings(fileText(bbs.game / "rankings.txt"), bbs.name);
        rows.insert(rows.end(), own.begin(), own.end());
    }
    ASSERT_GT(rows.size(), 100u);
    EXPECT_EQ(fileText(league.root() / "league.txt"), expectedLeagueText("Galaxy", rows));
    EXPECT_EQ(fs::directory_iterator(league.inbound() / "done") == fs::directory_iterator(), false);

    const auto hub = snapshot(league.root());
    const auto state = snapshot(league.state());
    const auto again = league.merge();
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(snapshot(league.root()), hub);
    EXPECT_EQ(snapshot(league.state()), state);
}

} // namespace
} // namespace qm::test

namespace qm::test {
namespace {

TEST(LeagueShow, AMemberDrawsTheHubsBoardOnlyWhenTheHubSignedIt) {
    LeagueOnDisk league("Galaxy", {"Anchor", "Bay"}, 51);
    const auto hubKey = league.root() / "hub.key";
    const auto made =
        runLeague(league.root(), {"keygen", "--league", "Galaxy", "--bbs", "Hub", hubKey.string()});
    ASSERT_EQ(made.status, 0);
    const std::string hubLine = made.out.substr(0, made.out.find('\n'));
    const auto published = league.root() / "published";
    fs::create_directory(published);
    for (auto& bbs : league.bbses()) {
        league.night(bbs);
    }
    league.carry();
    const auto merged =
        league.merge({"--publish", published.string(), "--hub-key", hubKey.string()});
    ASSERT_EQ(merged.status, 0) << merged.err;
    const auto packets = snapshot(published);
    ASSERT_EQ(packets.size(), 1u);
    const auto packet = published / packets[0].first;

    const auto member = league.bbses()[0].game;
    const auto shown = runLeague(member, {"show", "--hub", hubLine, packet.string(), "--txt",
                                          "league.txt", "--html", "league.html"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(fileText(member / "league.txt"), fileText(league.root() / "league.txt"));
    EXPECT_EQ(fileText(member / "league.html"), fileText(league.root() / "league.html"));

    // A board changed on the way, and one signed by another key.
    std::string changed = fileText(packet);
    const auto name = changed.find("\"name\":\"") + 8;
    changed[name] = changed[name] == 'Q' ? 'R' : 'Q';
    writeText(league.root() / "changed.qmlb", changed);
    const auto other = runLeague(league.root(), {"keygen", "--league", "Galaxy", "--bbs", "Hub",
                                                 (league.root() / "other.key").string()});
    const std::string otherLine = other.out.substr(0, other.out.find('\n'));
    const std::vector<std::pair<std::string, fs::path>> refused = {
        {hubLine, league.root() / "changed.qmlb"}, {otherLine, packet}};
    const auto before = snapshot(member);
    for (const auto& [line, file] : refused) {
        const auto refusal =
            runLeague(member, {"show", "--hub", line, file.string(), "--txt", "league.txt"});
        EXPECT_EQ(refusal.status, 1);
        EXPECT_EQ(refusal.err, "qmrank-league: " + file.string() + ": refused: bad signature\n");
        EXPECT_EQ(snapshot(member), before);
    }

    // Nothing new: nothing published again.
    EXPECT_EQ(league.merge({"--publish", published.string(), "--hub-key", hubKey.string()}).status,
              0);
    EXPECT_EQ(snapshot(published), packets);
}

// The reference's table of refusals is the merge's own words.
TEST(LeagueDocuments, TheReferenceListsEveryRefusalInTheMergesWords) {
    const std::string reference = fileText(fs::path(QMRANK_SOURCE_DIR) / "docs/reference.md");
    const auto start = reference.find("<!-- table: league refusals -->");
    ASSERT_NE(start, std::string::npos);
    std::istringstream lines(reference.substr(start));
    std::vector<std::string> listed;
    std::string line;
    std::getline(lines, line);
    std::getline(lines, line); // the heading
    std::getline(lines, line); // its rule
    while (std::getline(lines, line) && line.starts_with("| ")) {
        listed.push_back(line.substr(2, line.find(" | ") - 2));
    }
    std::vector<std::string> words;
    for (const auto& row : league::RefusalTable) {
        words.emplace_back(row.words);
    }
    EXPECT_EQ(listed, words);
}

} // namespace
} // namespace qm::test

namespace qm::test {
namespace {

TEST(LeagueMerge, ASecondMergeWaitsForTheFirstsLock) {
    LeagueOnDisk league("Galaxy", {"Anchor"}, 61);
    league.night(league.bbses()[0]);
    league.carry();
    const auto inbound = snapshot(league.inbound());
    {
        // The first merge, still at work: it holds the lock.
        const int held = ::open((league.state() / "league.lock").c_str(), O_RDWR | O_CREAT, 0644);
        ASSERT_GE(held, 0);
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        ProgramOptions options =
            withArguments({"merge", "--members", league.members().string(), "--inbound",
                           league.inbound().string(), "--state", league.state().string()});
        options.timeoutSeconds = 2;
        const auto waiting = runProgram(leagueBinary(), league.root(), options);
        EXPECT_TRUE(waiting.killed) << waiting.status << waiting.err;
        EXPECT_EQ(snapshot(league.inbound()), inbound);
        EXPECT_FALSE(fs::exists(league.state() / "league-state.json"));
        ::close(held);
    }
    EXPECT_EQ(league.merge().status, 0);
    EXPECT_EQ(snapshot(league.inbound()), Snapshot{});
}

} // namespace
} // namespace qm::test

namespace qm::test {
namespace {

TEST(LeagueMerge, AMembersFileOrStateThatCannotBeReadChangesNothing) {
    LeagueOnDisk league("Galaxy", {"Anchor"}, 81);
    league.night(league.bbses()[0]);
    league.carry();
    const std::string members = fileText(league.members());
    const std::vector<std::pair<std::string, std::string>> broken = {
        {"members.txt", "Galaxy\tAnchor\tnot a key\nround\t1\n"},
        {"members.txt", members + "round\t2\n"}, // two rounds
        {"members.txt", "round\t1\n"},           // no member
        {"state/league-state.json", "{\"format\": \"something else\"}\n"},
    };
    for (const auto& [file, text] : broken) {
        writeText(league.members(), members);
        writeText(league.root() / file, text);
        const auto hub = snapshot(league.root());
        const auto inbound = snapshot(league.inbound());
        const auto merged = league.merge();
        EXPECT_EQ(merged.status, 2) << file << ": " << text;
        EXPECT_NE(merged.err.find((league.root() / file).string() + ": "), std::string::npos)
            << merged.err;
        EXPECT_EQ(snapshot(league.root()), hub);
        EXPECT_EQ(snapshot(league.inbound()), inbound);
        fs::remove(league.state() / "league-state.json");
    }
    fs::remove(league.members());
    const auto missing = league.merge();
    EXPECT_EQ(missing.status, 2);
    EXPECT_FALSE(fs::exists(league.root() / "league.txt"));
}

} // namespace
} // namespace qm::test
