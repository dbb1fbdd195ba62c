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

// The second keygen asks for the same file name. It has to end with status 2, print no public line
// and leave the file byte for byte, since a secret written over cannot be brought back.
TEST(LeagueKeys, KeygenWritesTheSecretForItsOwnerAloneAndPrintsThePublicLine) {
    TempDir dir;
    const auto made = runLeague(
        dir.path(), {"keygen", "--league", "Galaxy", "--bbs", "The Rusty Anchor", "anchor.key"});
    ASSERT_EQ(made.status, 0) << made.err;
    // The word struct is needed here: stat is also the name of the function called on the next
    // line.
    struct stat status {};
    ASSERT_EQ(::stat((dir / "anchor.key").c_str(), &status), 0);
    // The mask drops the file type bits, which leaves the permissions: read and write for the
    // owner, nothing for the group or others.
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    // LEAGUE, TAB, BBS NAME, TAB, 32 bytes in base64 (44 characters).
    ASSERT_EQ(made.out.substr(0, 24), "Galaxy\tThe Rusty Anchor\t");
    // 24 is "Galaxy" (6), a TAB, "The Rusty Anchor" (16) and a TAB; 32 bytes in base64 make 11
    // groups of 4, so 44; the last 1 is the newline. The whole line is 69 characters.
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
    // The rows are wrong in different ways: no command, a missing --bbs, a TAB inside a name (TAB
    // separates the fields of the public line), an unknown option, round 0, a missing --state,
    // --publish without --hub-key, show without --hub, and an unknown command.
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
        // 64 is EX_USAGE of sysexits.h, apart from the 2 of a run whose files cannot be used. The
        // number of words goes into the failure message to help tell which row failed.
        EXPECT_EQ(refused.status, 64) << words.size() << refused.err;
        EXPECT_NE(refused.err.find("qmrank-league --help"), std::string::npos) << refused.err;
    }
    // Looked at once after all rows: the keygen rows name a file k, and none of them may have left
    // it, or anything else, behind.
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(LeaguePacket, AKeyOrBoxThatCannotBeUsedStopsTheRunBeforeTheGameChanges) {
    LeagueOnDisk league("Galaxy", {"Anchor"}, 11);
    auto& bbs = league.bbses()[0];
    // Taken before the first run and compared after each one, so a case that touches the game
    // fails under its own trace.
    const auto game = snapshot(bbs.game);
    const std::string noBox = (league.root() / "no-such-box").string();
    const std::string noKey = (league.root() / "no-such.key").string();
    const std::string boxAdvice = "give --league-packet the mailer's outbound box for the hub, a "
                                  "directory the user who runs qmrank may write";
    const std::string keyAdvice =
        "give --league-key the key that qmrank-league keygen made for this BBS, in a directory "
        "the user who runs qmrank may write, with the .state file beside it as qmrank-league "
        "wrote it";
    const std::string boxStep = "looking at the league's outbound box, before the game is opened";
    const std::string keyStep =
        "reading the league key and its round and sequence, before the game is opened";
    // Each row spoils one of the two arguments. A bad box is expected at 0005:001E and a bad key
    // at 0005:001F, and the rows about the key are given a good box so that the run gets as far as
    // the key. The members file stands for a file that can be read but holds no key.
    const struct {
        std::string box, key, location, step, reason, advice;
    } cases[] = {
        {noBox, bbs.key.string(), "0005:001E", boxStep,
         "the --league-packet directory '" + noBox + "': No such file or directory", boxAdvice},
        {bbs.outbox.string(), noKey, "0005:001F", keyStep,
         "the --league-key file '" + noKey + "': No such file or directory", keyAdvice},
        {bbs.outbox.string(), league.members().string(), "0005:001F", keyStep,
         "the --league-key file '" + league.members().string() + "': not a league key file",
         keyAdvice},
        {bbs.key.string(), bbs.key.string(), "0005:001E", boxStep,
         "the --league-packet directory '" + bbs.key.string() + "': not a directory", boxAdvice},
    };
    for (const auto& c : cases) {
        // The dry run has to find the same faults as the real run. Status and standard output are
        // equal for both; on standard error only the speaker and "the run would stop" against
        // "stopped" differ.
        for (const std::string speaker : {"qmrank", "qmrank --dry-run"}) {
            SCOPED_TRACE(speaker + " " + c.box + " " + c.key);
            std::vector<std::string> words = {"--league-packet", c.box, "--league-key", c.key};
            const bool dry = speaker != "qmrank";
            if (dry) {
                words.insert(words.begin(), "--dry-run");
            }
            const auto run = runQmrankIn(bbs.game, withArguments(words));
            EXPECT_EQ(run.status, 2);
            // Standard output carries the error in the runtime error form with CR LF, such as
            // "Runtime error 002 at 0005:001E.", while the explanation in words goes to standard
            // error with plain newlines.
            EXPECT_EQ(run.out, "Runtime error 002 at " + c.location + ".\r\n");
            EXPECT_EQ(run.err, speaker + (dry ? ": the run would stop " : ": stopped ") + c.step +
                                   ": " + c.reason + ".\n" + speaker + ": " + c.advice + ".\n");
            EXPECT_EQ(snapshot(bbs.game), game);
        }
    }
    EXPECT_TRUE(fs::is_empty(bbs.outbox));
}

// The dry run must not take a sequence number: the state still says 0 after it. The first night
// then takes 1, under the very name the dry run announced, and the second night takes 2.
TEST(LeaguePacket, TheDryRunNamesThePacketAndTheRunWritesItWithTheNextSequence) {
    LeagueOnDisk league("Galaxy", {"Anchor"}, 12);
    auto& bbs = league.bbses()[0];
    const auto dry =
        runQmrankIn(bbs.game, withArguments({"--dry-run", "--league-packet", bbs.outbox.string(),
                                             "--league-key", bbs.key.string()}));
    ASSERT_EQ(dry.status, 0) << dry.err;
    EXPECT_TRUE(fs::is_empty(bbs.outbox));
    // The key's numbers live beside it in a .state file of two TAB-separated lines. This is how
    // keygen leaves them: round 1, and sequence 0 for no packet yet.
    EXPECT_EQ(fileText(bbs.key.string() + ".state"), "round\t1\nsequence\t0\n");

    const auto first = league.night(bbs);
    // The dry run's text is checked only now because the name it should hold is known from the
    // packet the night wrote.
    EXPECT_NE(dry.err.find("league packet " + first.filename().string() + " into"),
              std::string::npos)
        << dry.err;
    const auto second = league.night(bbs);
    EXPECT_NE(first, second);
    EXPECT_EQ(fileText(bbs.key.string() + ".state"), "round\t1\nsequence\t2\n");
    const std::string packet = fileText(second);
    // The bound is 64 KiB for the whole packet file.
    EXPECT_LE(packet.size(), 65536u);
    // The game's own outputs are the run's without the option.
    const auto plain = completeRun(world::randomWorld(12));
    // The seed 12 must stay the same as the one given to LeagueOnDisk above, or the two worlds
    // differ and every file compared here with them.
    for (const auto& [name, bytes] : plain) {
        EXPECT_EQ(readFile(bbs.game / name), bytes) << name;
    }
    // These searches are for exact text, so they also hold the packet to JSON without a space
    // after the colon.
    EXPECT_NE(packet.find("\"sequence\":2"), std::string::npos);
    EXPECT_NE(packet.find("\"league\":\"Galaxy\""), std::string::npos);
    EXPECT_NE(packet.find("\"bbs\":\"Anchor\""), std::string::npos);
}

// A packet that cannot be written ends a complete run as a failure at its
// own location; its sequence number stays taken, and the next night sends
// the next one.
TEST(LeaguePacket, APacketThatCannotBeWrittenEndsACompleteRunAt0005_0018) {
    LeagueOnDisk league("Galaxy", {"Anchor"}, 12);
    auto& bbs = league.bbses()[0];
    const std::vector<std::string> words = {"--quiet", "--league-packet", bbs.outbox.string(),
                                            "--league-key", bbs.key.string()};
    // The packet's name is needed before the run, so that something can be put in its way. A dry
    // run with the same words tells it and takes no sequence number, so the real run will use that
    // name.
    std::vector<std::string> dry = words;
    dry.insert(dry.begin(), "--dry-run");
    const auto told = runQmrankIn(bbs.game, withArguments(dry));
    // The words hold --quiet, and the dry run must still print its packet line, because the name
    // is cut out of it below.
    ASSERT_EQ(told.status, 0) << told.err;
    const std::string before = "league packet ", after = " into";
    const auto at = told.err.find(before);
    ASSERT_NE(at, std::string::npos) << told.err;
    // The name starts 14 characters after the match, the length of "league packet ", and ends
    // where the next " into" begins; the subtraction turns that end position into a length.
    const std::string name =
        told.err.substr(at + before.size(), told.err.find(after, at) - at - before.size());
    // A directory where the packet goes: its rename over it fails.
    fs::create_directory(bbs.outbox / name);

    const auto run = runQmrankIn(bbs.game, withArguments(words));
    // The exit status is the number of the runtime error, 162, unlike the 2 of a run stopped
    // before the game is opened. A caller can tell from it that the game has already moved on.
    EXPECT_EQ(run.status, 162);
    EXPECT_EQ(run.out, "Runtime error 162 at 0005:0021.\r\n");
    const std::string step = "qmrank: stopped writing the league packet, after everything else "
                             "is complete: '" +
                             (bbs.outbox / name).string() + "': ";
    // The expected text ends at the colon after the path. What follows is the reason for the
    // failure, which is left out of the comparison.
    EXPECT_NE(run.err.find(step), std::string::npos) << run.err;
    const std::string advice =
        "qmrank: the game and the reports are complete and no packet was sent (its sequence "
        "number is taken; the hub takes the next one): let the user who runs qmrank write the "
        "outbound box, and the next run sends its board.\n";
    // The advice has to be the last thing said, so nothing may be printed after it.
    EXPECT_TRUE(run.err.ends_with(advice)) << run.err;
    // Although the status says failure, each output of a plain run must be there with the same
    // bytes. This holds only as long as the packet is written after everything else.
    for (const auto& [file, bytes] : completeRun(world::randomWorld(12))) {
        EXPECT_EQ(readFile(bbs.game / file), bytes) << file;
    }
    // The sequence is 1 although no packet went out: the number is stored as taken before the
    // packet is in place. Two different packets therefore cannot carry the same number after a
    // failure.
    EXPECT_EQ(fileText(bbs.key.string() + ".state"), "round\t1\nsequence\t1\n");

    // The way is cleared for the next night, which sends sequence 2 and does not try 1 again. The
    // hub has to live with such gaps.
    fs::remove(bbs.outbox / name);
    const auto next = league.night(bbs);
    EXPECT_NE(fileText(next).find("\"sequence\":2"), std::string::npos);
}

// The expected board is built from each member's own rankings.txt, not from the packets, so an
// error in writing or reading packets shows up as a difference.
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
    // Guards the comparison below: if the rankings were read as nothing or almost nothing, two
    // nearly empty boards could agree.
    ASSERT_GT(rows.size(), 100u);
    EXPECT_EQ(fileText(league.root() / "league.txt"), expectedLeagueText("Galaxy", rows));
    // A directory iterator equals the default one only when the directory has no entries, so false
    // here means that done holds something after the merge.
    EXPECT_EQ(fs::directory_iterator(league.inbound() / "done") == fs::directory_iterator(), false);

    // The hub's directory and its state are kept apart in two snapshots, and both must be
    // unchanged by a merge that finds no new packet. A rewritten number or time inside a state
    // file would show here.
    const auto hub = snapshot(league.root());
    const auto state = snapshot(league.state());
    const auto again = league.merge();
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(snapshot(league.root()), hub);
    EXPECT_EQ(snapshot(league.state()), state);
}

TEST(LeagueShow, AMemberDrawsTheHubsBoardOnlyWhenTheHubSignedIt) {
    LeagueOnDisk league("Galaxy", {"Anchor", "Bay"}, 51);
    const auto hubKey = league.root() / "hub.key";
    const auto made =
        runLeague(league.root(), {"keygen", "--league", "Galaxy", "--bbs", "Hub", hubKey.string()});
    ASSERT_EQ(made.status, 0);
    // The public line without its newline is what show takes as --hub. It is the member's only
    // knowledge of the hub's key.
    const std::string hubLine = made.out.substr(0, made.out.find('\n'));
    const auto published = league.root() / "published";
    fs::create_directory(published);
    for (auto& bbs : league.bbses()) {
        league.night(bbs);
    }
    league.carry();
    // The two options go together: --publish without --hub-key is refused as a usage error, since
    // the published board has to be signed.
    const auto merged =
        league.merge({"--publish", published.string(), "--hub-key", hubKey.string()});
    ASSERT_EQ(merged.status, 0) << merged.err;
    const auto packets = snapshot(published);
    // One merge publishes one file. The assertion also protects packets[0] on the next line from
    // an empty list.
    ASSERT_EQ(packets.size(), 1u);
    const auto packet = published / packets[0].first;

    const auto member = league.bbses()[0].game;
    const auto shown = runLeague(member, {"show", "--hub", hubLine, packet.string(), "--txt",
                                          "league.txt", "--html", "league.html"});
    ASSERT_EQ(shown.status, 0) << shown.err;
    // The member draws from the signed packet alone, and its files must equal the hub's byte for
    // byte, so both sides have to draw the same board in the same way.
    EXPECT_EQ(fileText(member / "league.txt"), fileText(league.root() / "league.txt"));
    EXPECT_EQ(fileText(member / "league.html"), fileText(league.root() / "league.html"));

    // A board changed on the way, and one signed by another key.
    std::string changed = fileText(packet);
    // The search text is 8 characters long, so the position is that of the first character of the
    // first name in the board.
    const auto name = changed.find("\"name\":\"") + 8;
    // The replacement is Q, or R where the character is Q already, so the text really changes. Its
    // length stays the same and it is still well-formed JSON, which leaves the signature as the
    // thing that fails.
    changed[name] = changed[name] == 'Q' ? 'R' : 'Q';
    writeText(league.root() / "changed.qmlb", changed);
    // This key has the same league and BBS name as the hub's, so nothing but the key itself sets
    // the two public lines apart.
    const auto other = runLeague(league.root(), {"keygen", "--league", "Galaxy", "--bbs", "Hub",
                                                 (league.root() / "other.key").string()});
    const std::string otherLine = other.out.substr(0, other.out.find('\n'));
    // The first pair is the right key with a changed board, the second the untouched board with
    // the wrong key. Both get the same words, bad signature.
    const std::vector<std::pair<std::string, fs::path>> refused = {
        {hubLine, league.root() / "changed.qmlb"}, {otherLine, packet}};
    // The member's directory already holds the league.txt drawn above. A refusal must leave that
    // good board alone and not empty or replace it.
    const auto before = snapshot(member);
    for (const auto& [line, file] : refused) {
        const auto refusal =
            runLeague(member, {"show", "--hub", line, file.string(), "--txt", "league.txt"});
        // Status 1 means that the packet was refused; 2 is kept for files and directories that
        // cannot be used.
        EXPECT_EQ(refusal.status, 1);
        EXPECT_EQ(refusal.err, "qmrank-league: " + file.string() + ": refused: bad signature\n");
        EXPECT_EQ(snapshot(member), before);
    }

    // Nothing new: nothing published again.
    EXPECT_EQ(league.merge({"--publish", published.string(), "--hub-key", hubKey.string()}).status,
              0);
    // Names and bytes are compared, so the second merge may neither add a file under a new
    // sequence nor write the old one differently.
    EXPECT_EQ(snapshot(published), packets);
}

// The reference's table of refusals is the merge's own words.
TEST(LeagueDocuments, TheReferenceListsEveryRefusalInTheMergesWords) {
    const std::string reference = fileText(fs::path(QMRANK_SOURCE_DIR) / "docs/reference.md");
    const auto start = reference.find("<!-- table: league refusals -->");
    ASSERT_NE(start, std::string::npos);
    // Reading starts at the marker itself, so the first getline below takes the marker's own line,
    // and the table's heading and rule follow.
    std::istringstream lines(reference.substr(start));
    std::vector<std::string> listed;
    std::string line;
    std::getline(lines, line);
    std::getline(lines, line); // the heading
    std::getline(lines, line); // its rule
    // The table ends at the first line that does not start with a bar and a space, so a blank line
    // closes it.
    while (std::getline(lines, line) && line.starts_with("| ")) {
        // Cuts out the first cell: in "| bad signature | ..." the next " | " is at position 15,
        // and 15 - 2 gives the 13 characters after the opening bar and space.
        listed.push_back(line.substr(2, line.find(" | ") - 2));
    }
    std::vector<std::string> words;
    for (const auto& row : league::RefusalTable) {
        words.emplace_back(row.words);
    }
    // The vectors are compared as a whole, so the order of the rows counts too. A refusal added to
    // RefusalTable has to be put at the same place in the reference.
    EXPECT_EQ(listed, words);
}

TEST(LeagueMerge, ASecondMergeWaitsForTheFirstsLock) {
    LeagueOnDisk league("Galaxy", {"Anchor"}, 61);
    league.night(league.bbses()[0]);
    league.carry();
    const auto inbound = snapshot(league.inbound());
    {
        // The first merge, still at work: it holds the lock.
        const int held = ::open((league.state() / "league.lock").c_str(), O_RDWR | O_CREAT, 0644);
        ASSERT_GE(held, 0);
        // An flock belongs to the open file it was taken through. The merge opens league.lock for
        // itself and so has to wait, although this process was the one that started it.
        ASSERT_EQ(::flock(held, LOCK_EX), 0);
        ProgramOptions options =
            withArguments({"merge", "--members", league.members().string(), "--inbound",
                           league.inbound().string(), "--state", league.state().string()});
        // A merge that waits as it should does not end by itself, so the time limit ends it. Being
        // killed is the expected result here; ending early, even with an error, fails the test.
        options.timeoutSeconds = 2;
        const auto waiting = runProgram(leagueBinary(), league.root(), options);
        EXPECT_TRUE(waiting.killed) << waiting.status << waiting.err;
        // While it waits, the merge may not have moved a packet or written its state: the lock
        // comes before both.
        EXPECT_EQ(snapshot(league.inbound()), inbound);
        EXPECT_FALSE(fs::exists(league.state() / "league-state.json"));
        ::close(held);
    }
    // Closing the descriptor gave up the lock. The lock file is still there, so it is the lock and
    // not the file's existence that holds a merge back.
    EXPECT_EQ(league.merge().status, 0);
    // The packet has left the inbound box itself. The done directory inside it does not count, as
    // a snapshot lists a directory's own files.
    EXPECT_EQ(snapshot(league.inbound()), Snapshot{});
}

TEST(LeagueMerge, AMembersFileOrStateThatCannotBeReadChangesNothing) {
    LeagueOnDisk league("Galaxy", {"Anchor"}, 81);
    league.night(league.bbses()[0]);
    league.carry();
    const std::string members = fileText(league.members());
    // Each pair is a file under the hub's directory and the text that spoils it: a key that is no
    // key, a second round line, no member at all, and a state in a format the merge does not know.
    const std::vector<std::pair<std::string, std::string>> broken = {
        {"members.txt", "Galaxy\tAnchor\tnot a key\nround\t1\n"},
        {"members.txt", members + "round\t2\n"}, // two rounds
        {"members.txt", "round\t1\n"},           // no member
        {"state/league-state.json", "{\"format\": \"something else\"}\n"},
    };
    for (const auto& [file, text] : broken) {
        // The good members file is put back first, so that the damage of the row before is gone.
        // The row about the state depends on it, as otherwise the members file would be the one
        // refused.
        writeText(league.members(), members);
        writeText(league.root() / file, text);
        const auto hub = snapshot(league.root());
        const auto inbound = snapshot(league.inbound());
        const auto merged = league.merge();
        EXPECT_EQ(merged.status, 2) << file << ": " << text;
        // The message must give the full path of the file that is broken, so the operator knows
        // which of the two to mend.
        EXPECT_NE(merged.err.find((league.root() / file).string() + ": "), std::string::npos)
            << merged.err;
        EXPECT_EQ(snapshot(league.root()), hub);
        EXPECT_EQ(snapshot(league.inbound()), inbound);
        // Clears the spoiled state for the next turn. For the rows that made no state file this
        // does nothing, as remove does not fail on a missing path.
        fs::remove(league.state() / "league-state.json");
    }
    fs::remove(league.members());
    const auto missing = league.merge();
    EXPECT_EQ(missing.status, 2);
    // No merge in this test got through, so the board must not have been written even once.
    EXPECT_FALSE(fs::exists(league.root() / "league.txt"));
}

// Builds the words for one merge over the league's own directories, with the extra ones at the
// end. The list starts without --members, which is put in at position 1 afterwards, giving merge
// --members FILE --inbound DIR --state DIR and then more.
std::vector<std::string> mergeWords(LeagueOnDisk& league, std::vector<std::string> more) {
    std::vector<std::string> words = {"merge",     league.members().string(),
                                      "--inbound", league.inbound().string(),
                                      "--state",   league.state().string()};
    words.insert(words.begin() + 1, "--members");
    words.insert(words.end(), more.begin(), more.end());
    return words;
}

// An output that is one of the merge's own files, or one it cannot write,
// is found before anything changes, and said in words.
TEST(LeagueMerge, AnOutputThatIsAnInputOrCannotBeWrittenIsRefusedBeforeAnythingChanges) {
    LeagueOnDisk league("Galaxy", {"Anchor"}, 91);
    const auto hubKey = (league.root() / "hub.key").string();
    ASSERT_EQ(
        runLeague(league.root(), {"keygen", "--league", "Galaxy", "--bbs", "Hub", hubKey}).status,
        0);
    fs::create_directory(league.root() / "pub");
    league.night(league.bbses()[0]);
    league.carry();
    // A first good merge leaves real state files and a board, so the cases below have something to
    // lose.
    ASSERT_EQ(league.merge().status, 0);
    // A second night puts a fresh packet in the inbound box. Were a refused merge to start work
    // all the same, the packet would be moved and the snapshots would differ.
    league.night(league.bbses()[0]);
    league.carry();
    // The first merge emptied the box, so the front entry is the packet of the second night. One
    // case names it as an output.
    const auto packet = snapshot(league.inbound()).front().first;
    const auto root = [&](const char* name) { return (league.root() / name).string(); };
    // Each row holds the extra words and a part of the message expected. The first five aim an
    // output at something the merge reads or keeps, the sixth gives two outputs one file, and the
    // last two point into a directory that does not exist.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--publish", root("pub"), "--hub-key", hubKey, "--txt", hubKey},
         "the --hub-key KEYFILE, which an output would replace"},
        {{"--publish", root("pub"), "--hub-key", hubKey, "--ans", hubKey + ".state"},
         "the hub key's round and sequence, which an output would replace"},
        {{"--txt", league.members().string()}, "the --members FILE, which an output would replace"},
        {{"--json", (league.state() / "league-state.json").string()},
         "the merge's state, which an output would replace"},
        {{"--html", (league.inbound() / packet).string()},
         "in the --inbound DIR, where no output goes"},
        {{"--txt", root("same.txt"), "--ans", root("same.txt")},
         "the same file as --txt: each output needs a file of its own"},
        {{"--txt", root("nodir/l.txt")}, "its directory " + root("nodir") + ": No such file"},
        {{"--publish", root("nodir"), "--hub-key", hubKey},
         "the --publish DIR " + root("nodir") + ": No such file"},
    };
    for (const auto& [more, words] : cases) {
        SCOPED_TRACE(words);
        const auto hub = snapshot(league.root());
        const auto inbound = snapshot(league.inbound());
        const auto state = snapshot(league.state());
        const auto refused = runLeague(league.root(), mergeWords(league, more));
        EXPECT_EQ(refused.status, 2);
        EXPECT_NE(refused.err.find(words), std::string::npos) << refused.err;
        // One newline means one line: the first fault found is told once, with no second message
        // behind it.
        EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
        EXPECT_EQ(snapshot(league.root()), hub);
        EXPECT_EQ(snapshot(league.inbound()), inbound);
        EXPECT_EQ(snapshot(league.state()), state);
        // A missing output directory is reported and not made, unlike a missing state directory,
        // which the first merge does make.
        EXPECT_FALSE(fs::exists(league.root() / "nodir"));
    }
}

// As a user whom modes hold: an output directory and an inbound box that
// user may not write are found before a packet is judged.
TEST(LeagueMerge, DirectoriesTheUserMayNotWriteAreFoundFirst) {
    // Root may write whatever the modes say, so where the tests run as root the program has to be
    // started as another user.
    auto user = unprivilegedRun();
    if (!user) {
        GTEST_SKIP() << "no setpriv: cannot run qmrank-league as a user whom file modes hold";
    }
    LeagueOnDisk league("Galaxy", {"Anchor"}, 92);
    league.night(league.bbses()[0]);
    league.carry();
    fs::create_directory(league.root() / "ro");
    fs::create_directory(league.root() / "out");
    // Open to all, so that in the second case the output can be written and the inbound box is the
    // only thing left to fail on.
    fs::permissions(league.root() / "out", fs::perms::all);
    const auto open = fs::perms::all;
    // These bits add up to 0755: the owner may do everything, others may read and enter but not
    // write.
    const auto readable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                          fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(league.root(), readable);
    fs::permissions(league.root() / "ro", readable);
    // The state directory is open in both cases, so it cannot be the cause of a refusal.
    fs::permissions(league.state(), open);
    // The packets themselves can be read by the other user. What is missing is the right to move
    // them out, which belongs to the directory.
    for (const auto& entry : fs::directory_iterator(league.inbound())) {
        fs::permissions(entry.path(), readable);
    }
    // In the first case the inbound box is open and the output lies in the 0755 directory ro; in
    // the second the output is fine and the box is 0755. Each has one fault, so the words found
    // name the right one.
    const std::vector<std::tuple<fs::perms, std::string, std::string>> cases = {
        {open, (league.root() / "ro/l.txt").string(), "its directory"},
        {readable, (league.root() / "out/l.txt").string(), "the --inbound DIR"},
    };
    for (const auto& [inboundMode, txt, words] : cases) {
        SCOPED_TRACE(words);
        fs::permissions(league.inbound(), inboundMode);
        const auto inbound = snapshot(league.inbound());
        user->arguments = mergeWords(league, {"--txt", txt});
        const auto refused = runProgram(leagueBinary(), league.root(), *user);
        EXPECT_EQ(refused.status, 2);
        EXPECT_NE(refused.err.find(words), std::string::npos) << refused.err;
        EXPECT_NE(refused.err.find("Permission denied"), std::string::npos) << refused.err;
        EXPECT_EQ(snapshot(league.inbound()), inbound);
        // Nothing at all may be in the state directory, not even league.lock: the rights are
        // checked before the lock file is made.
        EXPECT_TRUE(fs::is_empty(league.state()));
    }
}

TEST(LeagueMerge, AMissingStateDirectoryIsMadeOnTheFirstMerge) {
    LeagueOnDisk league("Galaxy", {"Anchor"}, 93);
    league.night(league.bbses()[0]);
    league.carry();
    // remove takes away a directory only when it is empty, so this would throw if anything had
    // been put into the state before the first merge.
    fs::remove(league.state());
    const auto merged = league.merge();
    EXPECT_EQ(merged.status, 0) << merged.err;
    EXPECT_TRUE(fs::exists(league.state() / "league-state.json"));
}

TEST(LeagueMerge, AMembersFileWithAMarkOrAKeyUnderTwoNamesIsRefusedInWords) {
    LeagueOnDisk league("Galaxy", {"Anchor"}, 94);
    const std::string line = league.bbses()[0].publicLine;
    // From "Galaxy, TAB, Anchor, TAB, key" this keeps the text up to the first TAB and the text
    // from the second TAB on, and puts "Anchor Again" between them: another name with the same
    // key.
    const std::string twice = line.substr(0, line.find('\t') + 1) + "Anchor Again" +
                              line.substr(line.find('\t', line.find('\t') + 1));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\xef\xbb\xbf" + line + "\n",
         "line 1: starts with a UTF-8 byte order mark (an editor's mark, U+FEFF): save the file "
         "as UTF-8 without it"},
        {line + "\n" + twice + "\n",
         "line 2: the key of Anchor again: each BBS signs with a key of its own"},
    };
    for (const auto& [text, words] : cases) {
        writeText(league.members(), text);
        const auto hub = snapshot(league.root());
        const auto refused = league.merge();
        EXPECT_EQ(refused.status, 2);
        // The whole of standard error is compared, so the path, the line number and the words have
        // to be exact and nothing else may be said.
        EXPECT_EQ(refused.err, "qmrank-league: " + league.members().string() + ": " + words + "\n");
        EXPECT_EQ(snapshot(league.root()), hub);
    }
}

// A member given a new key starts its sequence again; a key found without
// its round and sequence is refused rather than starting them again.
TEST(LeagueKeys, ANewKeyStartsItsSequenceAndAKeyWithoutItsNumbersIsRefused) {
    LeagueOnDisk league("Galaxy", {"Anchor"}, 95);
    auto& anchor = league.bbses()[0];
    league.night(anchor);
    // Two nights bring the hub to sequence 2 for this member. The 1 of the new key, further down,
    // would then look old if the hub went by the name alone.
    league.night(anchor);
    league.carry();
    ASSERT_EQ(league.merge().status, 0);

    // Only the key is copied, without its .state file, as happens when a key is moved by hand.
    // Starting again at 1 would give used numbers to new packets of the same key.
    const auto copied = anchor.key.parent_path() / "copied.key";
    fs::copy_file(anchor.key, copied);
    for (const std::vector<std::string>& words :
         {std::vector<std::string>{"--league-packet", anchor.outbox.string(), "--league-key",
                                   copied.string()},
          std::vector<std::string>{"--dry-run", "--league-packet", anchor.outbox.string(),
                                   "--league-key", copied.string()}}) {
        const auto run = runQmrankIn(anchor.game, withArguments(words));
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find(copied.string() + ".state': missing: "), std::string::npos)
            << run.err;
    }
    // The round command must not be a way around this: it too refuses, and does not make the
    // missing file with a guessed sequence.
    const auto round = runLeague(league.root(), {"round", copied.string(), "2"});
    EXPECT_EQ(round.status, 2);
    EXPECT_NE(round.err.find(".state: missing: "), std::string::npos) << round.err;
    EXPECT_FALSE(fs::exists(copied.string() + ".state"));
    // The box was emptied by carry above, so a packet found here would come from one of the
    // refused runs.
    EXPECT_TRUE(fs::is_empty(anchor.outbox));

    // Re-keyed: a new key, its line in the members file; its first packet
    // (sequence 1) is the member's newest.
    fs::remove(anchor.key);
    // The old numbers go with the old key. The key file had to go first in any case, as keygen
    // does not write over one that exists.
    fs::remove(anchor.key.string() + ".state");
    const auto made = runLeague(anchor.key.parent_path(), {"keygen", "--league", "Galaxy", "--bbs",
                                                           "Anchor", anchor.key.string()});
    ASSERT_EQ(made.status, 0) << made.err;
    // The league's copy of the public line has to be replaced before writeMembers, or the hub
    // would still check this member's packets against the old key.
    anchor.publicLine = made.out.substr(0, made.out.find('\n'));
    league.writeMembers(1);
    const auto first = league.night(anchor);
    EXPECT_NE(fileText(first).find("\"sequence\":1"), std::string::npos);
    league.carry();
    const auto merged = league.merge();
    EXPECT_EQ(merged.status, 0) << merged.err;
    // The packet with sequence 1 lies in done under its own name, although the hub had already
    // taken 2 from the same BBS under the old key.
    EXPECT_TRUE(fs::exists(league.inbound() / "done" / first.filename()));
}

TEST(LeagueKeys, AKeyOpenToOtherUsersIsRefused) {
    LeagueOnDisk league("Galaxy", {"Anchor"}, 96);
    auto& anchor = league.bbses()[0];
    // Read and write for the owner and read for the group and others make 0644, the mode the
    // message repeats.
    fs::permissions(anchor.key, fs::perms::owner_read | fs::perms::owner_write |
                                    fs::perms::group_read | fs::perms::others_read);
    const auto run =
        runQmrankIn(anchor.game, withArguments({"--league-packet", anchor.outbox.string(),
                                                "--league-key", anchor.key.string()}));
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find("a secret key open to other users (mode 0644): chmod 600 it"),
              std::string::npos)
        << run.err;
    // The hub's program gets the same open key as its --hub-key. The publish directory exists, so
    // the key is what the refusal must be about.
    const auto hub =
        runLeague(league.root(), mergeWords(league, {"--publish", league.root().string(),
                                                     "--hub-key", anchor.key.string()}));
    EXPECT_EQ(hub.status, 2);
    EXPECT_NE(hub.err.find("open to other users"), std::string::npos) << hub.err;
    EXPECT_TRUE(fs::is_empty(anchor.outbox));

    // A key another user owns, readable to all, is still not this user's.
    auto user = unprivilegedRun();
    // The checks above have already run by now; a skip leaves out only the part with the other
    // user.
    if (!user) {
        GTEST_SKIP() << "no setpriv: cannot run qmrank as a user who does not own the key";
    }
    if (::geteuid() != 0) {
        return; // the test's user owns the key: no other user to try
    }
    const auto readable = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                          fs::perms::others_read | fs::perms::others_exec;
    // The other user has to be able to walk from the league's root down to the key and the game,
    // or the run would fail on the path and not on the key.
    for (const auto& dir : {league.root(), anchor.key.parent_path(), anchor.game}) {
        fs::permissions(dir, readable);
    }
    fs::permissions(anchor.outbox, fs::perms::all);
    // The key's directory, the outbox and the game are opened to all, which leaves the key's owner
    // as the reason to stop. The key still has mode 0644, and the message expected is the one
    // about the owner.
    fs::permissions(anchor.key.parent_path(), fs::perms::all);
    for (const auto& entry : fs::directory_iterator(anchor.game)) {
        fs::permissions(entry.path(), fs::perms::all);
    }
    fs::permissions(anchor.game, fs::perms::all);
    user->arguments = {"--league-packet", anchor.outbox.string(), "--league-key",
                       anchor.key.string()};
    const auto other = runProgram(qmrankBinary(), anchor.game, *user);
    EXPECT_EQ(other.status, 2);
    // This part is reached only with effective user 0, so the key made by the test belongs to uid
    // 0.
    EXPECT_NE(other.err.find("a secret key owned by another user (uid 0)"), std::string::npos)
        << other.err;
    EXPECT_TRUE(fs::is_empty(anchor.outbox));
}

TEST(LeaguePacket, TheGamesOwnDirectoryIsNoOutboundBox) {
    LeagueOnDisk league("Galaxy", {"Anchor"}, 97);
    auto& anchor = league.bbses()[0];
    const auto game = snapshot(anchor.game);
    // The run starts in the game's directory, so both spellings mean the same place. Comparing the
    // text of the paths would miss the first one.
    for (const std::string& box : {std::string("."), anchor.game.string()}) {
        const auto run = runQmrankIn(
            anchor.game,
            withArguments({"--league-packet", box, "--league-key", anchor.key.string()}));
        EXPECT_EQ(run.status, 2);
        EXPECT_NE(run.err.find("the game's own directory"), std::string::npos) << run.err;
        EXPECT_EQ(snapshot(anchor.game), game);
    }
}

// show keeps the newest board it drew: an older one, or one under another
// name, is refused.
TEST(LeagueShow, AnOlderBoardOrOneRenamedIsRefused) {
    LeagueOnDisk league("Galaxy", {"Anchor", "Bay"}, 98);
    const auto hubKey = league.root() / "hub.key";
    const auto made =
        runLeague(league.root(), {"keygen", "--league", "Galaxy", "--bbs", "Hub", hubKey.string()});
    ASSERT_EQ(made.status, 0);
    const std::string hubLine = made.out.substr(0, made.out.find('\n'));
    const auto published = league.root() / "published";
    fs::create_directory(published);
    std::vector<fs::path> boards;
    for (auto& bbs : league.bbses()) {
        // A member's first night: a new board.
        league.night(bbs);
        // A merge after each single member's night gives two different boards, one after the
        // other, and not one board for both.
        league.carry();
        ASSERT_EQ(
            league.merge({"--publish", published.string(), "--hub-key", hubKey.string()}).status,
            0);
        for (const auto& [name, bytes] : snapshot(published)) {
            // Paths not yet in the list are added after each merge, so boards keeps the order of
            // publishing: boards[0] is the older one and boards[1] the newer.
            if (std::find(boards.begin(), boards.end(), published / name) == boards.end()) {
                boards.push_back(published / name);
            }
        }
    }
    ASSERT_EQ(boards.size(), 2u);
    const auto member = league.bbses()[0].game;
    // The file given as --seen stays in the member's directory from one call to the next. It is
    // what lets show know that a board is older than the last one drawn.
    const auto show = [&](const fs::path& board) {
        return runLeague(member, {"show", "--hub", hubLine, board.string(), "--txt", "league.txt",
                                  "--seen", "league.seen"});
    };
    // The newer board goes first on purpose; drawn the other way round, both would be taken.
    ASSERT_EQ(show(boards[1]).status, 0);
    EXPECT_EQ(show(boards[1]).status, 0); // the same board again is drawn again
    const auto before = snapshot(member);
    const auto older = show(boards[0]);
    EXPECT_EQ(older.status, 1);
    EXPECT_EQ(older.err, "qmrank-league: " + boards[0].string() + ": refused: older sequence\n");
    // An exact copy, so the signature still holds and the board is not older. Only the file name
    // no longer fits the packet inside.
    const auto renamed = league.root() / "renamed.qmlb";
    fs::copy_file(boards[1], renamed);
    const auto other = show(renamed);
    EXPECT_EQ(other.status, 1);
    EXPECT_EQ(other.err, "qmrank-league: " + renamed.string() +
                             ": refused: named for another packet than it holds\n");
    // The snapshot holds league.txt and league.seen, so a refused board changes neither the
    // drawing nor the memory of what was drawn.
    EXPECT_EQ(snapshot(member), before);
}

// The reference's binkd configurations, followed as they are written (each
// directory made first, as it says): binkd takes each of them.
TEST(LeagueDocuments, TheReferencesBinkdConfigurationsAreOnesBinkdTakes) {
    const fs::path binkd = "/usr/sbin/binkd";
    if (!fs::exists(binkd)) {
        GTEST_SKIP() << "binkd is not installed (scripts/install-deps installs it)";
    }
    const std::string reference = fileText(fs::path(QMRANK_SOURCE_DIR) / "docs/reference.md");
    for (const char* node : {"member", "hub"}) {
        SCOPED_TRACE(node);
        const auto start = reference.find(std::string("<!-- binkd: ") + node + " -->");
        ASSERT_NE(start, std::string::npos);
        TempDir dir;
        const std::string spool = (dir / "spool").string();
        std::istringstream lines(reference.substr(reference.find('\n', start) + 1));
        std::string line, config;
        // The configuration is the block indented by four spaces right after the marker's line.
        // The first line without that indent ends it, a blank one included.
        while (std::getline(lines, line) && line.starts_with("    ")) {
            std::istringstream words(line.substr(4));
            std::string word, out;
            while (words >> word) {
                if (word.starts_with("/var/spool/")) {
                    // The 10 characters of "/var/spool" are cut and the slash after them stays, so
                    // "/var/spool/x" becomes the temporary spool directory followed by "/x".
                    word = spool + word.substr(10);
                    fs::create_directories(word);
                }
                // Words are joined again with single spaces, so runs of blanks used for alignment
                // are lost.
                out += (out.empty() ? "" : " ") + word;
            }
            config += out + "\n";
        }
        // Makes sure that a real block was read: with a changed marker or indent the text could be
        // empty and prove nothing.
        ASSERT_NE(config.find("node "), std::string::npos) << config;
        writeText(dir / "binkd.conf", config);
        const auto checked = runProgram(binkd, dir.path(), withArguments({"-d", "binkd.conf"}));
        EXPECT_EQ(checked.status, 0) << config << checked.out << checked.err;
    }
}

// A file of a write killed before its rename, an hour old, is removed from
// the boxes the league writes; one of a write that may be at work, and a
// name no write beside gives, stay.
TEST(LeagueLeftovers, StaleFilesOfKilledWritesAreRemovedFromTheLeaguesBoxes) {
    LeagueOnDisk league("Galaxy", {"Anchor"}, 99);
    auto& anchor = league.bbses()[0];
    const auto hubKey = (league.root() / "hub.key").string();
    ASSERT_EQ(
        runLeague(league.root(), {"keygen", "--league", "Galaxy", "--bbs", "Hub", hubKey}).status,
        0);
    const auto publish = league.root() / "pub";
    fs::create_directory(publish);
    // Two hours is clearly past the one hour after which a leftover counts as stale.
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(2);
    for (const auto& dir : {anchor.outbox, anchor.key.parent_path(), league.state(), publish}) {
        SCOPED_TRACE(dir.string());
        // Old123 is stale and has to go. New456 has the same form but keeps its fresh time, as a
        // write may still be at work on it. other-file is made old as well, so only its name can
        // save it.
        for (const char* name : {".qmrank-Old123", ".qmrank-New456", ".qmrank-other-file"}) {
            writeText(dir / name, "part of a file");
        }
        fs::last_write_time(dir / ".qmrank-Old123", old);
        fs::last_write_time(dir / ".qmrank-other-file", old);
    }
    league.night(anchor);
    EXPECT_EQ(snapshot(anchor.outbox).size(), 3u); // the packet and the two that stay
    EXPECT_FALSE(fs::exists(anchor.outbox / ".qmrank-Old123"));
    // The two files that stay are taken out by hand, so that carry finds nothing but the packet in
    // the box.
    fs::remove(anchor.outbox / ".qmrank-New456");
    fs::remove(anchor.outbox / ".qmrank-other-file");
    league.carry();
    const auto merged = league.merge({"--publish", publish.string(), "--hub-key", hubKey});
    EXPECT_EQ(merged.status, 0) << merged.err;
    // The clearing is silent: a merge that removed leftovers reports nothing on standard error.
    EXPECT_EQ(merged.err, "");
    // The member's run cleared its key's directory, as the merge is not given that key. The merge
    // cleared the state and publish directories.
    for (const auto& dir : {anchor.key.parent_path(), league.state(), publish}) {
        SCOPED_TRACE(dir.string());
        EXPECT_FALSE(fs::exists(dir / ".qmrank-Old123"));
        EXPECT_TRUE(fs::exists(dir / ".qmrank-New456"));
        EXPECT_TRUE(fs::exists(dir / ".qmrank-other-file"));
    }
}

} // namespace
} // namespace qm::test
