// Packets the hub must refuse, each with its own words, leaving the state,
// the outputs and every other packet as they were.
#include "league_support.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace qm::test {
namespace {

namespace fs = std::filesystem;

// What a hostile packet is made from: the Anchor's packets of its first,
// second (merged) and third (not yet sent) nights, its secret and the
// secret of a BBS that is no member.
struct Material {
    // The names are bare file names, not paths, and the two secrets are raw libsodium key bytes as
    // secretOf returns them, not the base64 of the key file.
    std::string older, accepted, acceptedName, fresh, freshName, secret, rogueSecret;

    // The name the Anchor's packet of sequence would have.
    std::string anchorName(int sequence) const {
        // The accepted name carries sequence 2 just before ".qmlp", five characters long. The new
        // digits overwrite as many characters as they have, so the length stays the same: 1
        // replaces one character, 100 replaces three.
        std::string name = acceptedName;
        const std::string digits = std::to_string(sequence);
        name.replace(name.size() - 5 - digits.size(), digits.size(), digits);
        return name;
    }
};

// Changes the first match only. When from is missing, the expectation fails and replace then
// throws on npos, so a change in the packet's format stops the test instead of sending an
// unaltered packet.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

// The body with n spaces before its last brace: the same packet, as long as
// a test needs.
std::string padded(const std::string& body, std::size_t n) {
    // The body must end in its closing brace. JSON allows spaces there, so the meaning stays the
    // same, but the bytes change and the result needs a new signature.
    return body.substr(0, body.size() - 1) + std::string(n, ' ') + "}";
}

// The value is pasted in unquoted, as JSON text, so a test can ask for 5.5, or for 2147483648, one
// more than a signed 32-bit integer holds. Ranks count from 1.
std::string rows(int count, const char* value) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += std::string(i == 0 ? "" : ",") +
                "{\"name\":\"X\",\"player\":" + std::to_string(2 + i % 79) +
                ",\"rank\":" + std::to_string(i + 1) +
                ",\"team\":null,\"types\":[\"ROM\"],\"value\":" + value + "}";
    }
    return text;
}

// The fresh packet with its rows as given, signed by the Anchor.
std::string withRows(const Material& m, const std::string& list) {
    const std::string body = bodyOf(m.fresh);
    // The added 8 is the length of the searched text, so start is just inside the bracket. The end
    // is found by the key that follows the rows, and the closing bracket is kept from the old
    // body. This relies on "sequence" coming directly after "rows".
    const auto start = body.find("\"rows\":[") + 8;
    const auto end = body.find("],\"sequence\"");
    return signedWith(body.substr(0, start) + list + body.substr(end), m.secret);
}

// One refusal: make returns the file name and the bytes to put in the inbound box, and words is
// the exact reason expected after "refused: ". The makers are plain function pointers, so their
// lambdas can capture nothing and must take all they need from Material.
struct Hostile {
    const char* name;
    const char* words;
    std::pair<std::string, std::string> (*make)(const Material& m);
    // The file's name as the line on standard error shows it, where it
    // differs from the name.
    std::string (*shown)(const std::string& name) = nullptr;
};

// Where the fault is meant to lie in the contents, the changed body is signed again with a
// matching secret. Otherwise the hub would answer "bad signature" and the check the entry is about
// would not be reached.
const Hostile HostileTable[] = {
    {"AFlippedByteInTheRows", "bad signature",
     [](const Material& m) {
         std::string bytes = m.fresh;
         const auto at = bytes.find("\"name\":\"") + 8;
         // Choosing R when the byte is already Q makes sure the byte really changes, whatever name
         // the random world gave.
         bytes[at] = bytes[at] == 'Q' ? 'R' : 'Q';
         return std::pair(m.freshName, bytes);
     }},
    {"AValidSignatureByANonMember", "unknown BBS",
     [](const Material& m) {
         // The signature matches the Rogue's own key, and the file keeps the Anchor's name. The
         // reason expected is still the unknown BBS, not the name that does not fit.
         const auto body = replaced(bodyOf(m.fresh), "\"bbs\":\"Anchor\"", "\"bbs\":\"Rogue\"");
         return std::pair(m.freshName, signedWith(body, m.rogueSecret));
     }},
    {"AMembersPacketRenamedAsAnothersPacket", "named for another packet than it holds",
     [](const Material& m) {
         // The bytes are untouched and rightly signed, so only the file name disagrees with the
         // contents.
         return std::pair(replaced(m.freshName, "-anchor-", "-bay-"), m.fresh);
     }},
    {"AReplayOfAnAcceptedPacket", "replayed sequence",
     [](const Material& m) { return std::pair(m.acceptedName, m.accepted); }},
    {"AnOlderSequence", "older sequence",
     [](const Material& m) { return std::pair(m.anchorName(1), m.older); }},
    {"AnotherLeague", "another league",
     [](const Material& m) {
         // The signer is still a member in good order, which leaves the league's name as the only
         // thing wrong.
         const auto body =
             replaced(bodyOf(m.fresh), "\"league\":\"Galaxy\"", "\"league\":\"Nebula\"");
         return std::pair(m.freshName, signedWith(body, m.secret));
     }},
    {"TenMebibytes", "too big: a packet holds at most 65536 bytes",
     [](const Material& m) { return std::pair(m.freshName, std::string(10 * 1024 * 1024, 'x')); }},
    {"SixtyFourKibibytesAndOne", "too big: a packet holds at most 65536 bytes",
     [](const Material& m) {
         const std::string body = bodyOf(m.fresh);
         // What the file holds besides the body: a newline, "signature ", 88 characters of base64
         // and a newline, 100 bytes in all. A body of 1000 bytes therefore gets 64437 spaces, and
         // the file comes to 65537, one byte over the limit.
         const std::size_t around = m.fresh.size() - body.size();
         return std::pair(m.freshName,
                          signedWith(padded(body, 65537 - around - body.size()), m.secret));
     }},
    {"Truncated", "truncated: no whole signature line after the rows",
     [](const Material& m) {
         // The signature line takes only the last 100 bytes, so half the file ends inside the
         // JSON.
         return std::pair(m.freshName, m.fresh.substr(0, m.fresh.size() / 2));
     }},
    {"TruncatedInItsSignature", "truncated: no whole signature line after the rows",
     [](const Material& m) {
         // Nine bytes are the final newline and the last eight base64 characters: the signature
         // line begins but does not end.
         return std::pair(m.freshName, m.fresh.substr(0, m.fresh.size() - 9));
     }},
    {"NotUtf8", "not UTF-8",
     [](const Material& m) {
         // The bytes FF and FE occur nowhere in UTF-8. They are signed along with the rest, so the
         // signature holds and the encoding is what fails.
         const auto body = replaced(bodyOf(m.fresh), "\"name\":\"", "\"name\":\"\xff\xfe");
         return std::pair(m.freshName, signedWith(body, m.secret));
     }},
    {"DeeplyNestedJson", "not a packet: JSON nested deeper than a packet's",
     [](const Material& m) {
         // 60000 brackets and the signature line make 60100 bytes, under the 65536 allowed, so the
         // depth is refused and not the size.
         return std::pair(m.freshName,
                          signedWith(std::string(30000, '[') + std::string(30000, ']'), m.secret));
     }},
    {"NotJson", "not JSON",
     [](const Material& m) {
         return std::pair(m.freshName, signedWith("{\"rows\": this is no packet", m.secret));
     }},
    {"TwoHundredAndOneRows", "a field out of range",
     [](const Material& m) { return std::pair(m.freshName, withRows(m, rows(201, "5"))); }},
    {"AValueOutOfRange", "a field out of range",
     [](const Material& m) { return std::pair(m.freshName, withRows(m, rows(1, "2147483648"))); }},
    {"AValueThatIsNoWholeNumber", "a field out of range",
     [](const Material& m) { return std::pair(m.freshName, withRows(m, rows(1, "5.5"))); }},
    {"ANameThatIsNotUtf8",
     "a name no packet has (a packet's holds only letters, digits, '-' and '.')",
     [](const Material&) { return std::pair(std::string("qmlp-\xff.qmlp"), std::string("x")); },
     [](const std::string&) { return std::string("qmlp-\\xff.qmlp"); }},
    {"ANameWithAnEscape",
     "a name no packet has (a packet's holds only letters, digits, '-' and '.')",
     [](const Material& m) {
         // The contents are a good packet; only the name holds a raw escape byte. The line on
         // standard error must show it as a backslash and an e, so that a terminal does not obey
         // it.
         return std::pair(replaced(m.freshName, "qmlp-", "qmlp-\x1b[2J"), m.fresh);
     },
     [](const std::string& name) { return replaced(name, "\x1b", "\\e"); }},
    {"ATimeNoCalendarHas", "a field out of range",
     [](const Material& m) {
         const auto body = bodyOf(m.fresh);
         const auto at = body.find("\"time\":\"") + 8;
         // A time is 20 characters, so the body goes on at the closing quote and keeps its length
         // and shape.
         return std::pair(m.freshName, signedWith(body.substr(0, at) + "2099-99-99T99:99:99Z" +
                                                      body.substr(at + 20),
                                                  m.secret));
     }},
    {"TheThirtiethOfFebruary", "a field out of range",
     [](const Material& m) {
         const auto body = bodyOf(m.fresh);
         const auto at = body.find("\"time\":\"") + 8;
         // Each number is within its own usual range here; only the length of the month rules the
         // date out.
         return std::pair(m.freshName, signedWith(body.substr(0, at) + "2027-02-30T03:04:05Z" +
                                                      body.substr(at + 20),
                                                  m.secret));
     }},
    {"ATeamWiderThanItsColumn", "a field out of range",
     [](const Material& m) {
         return std::pair(m.freshName,
                          withRows(m, replaced(rows(1, "5"), "\"team\":null", "\"team\":100000")));
     }},
    {"ASequenceGivenToAnotherPacket", "a sequence number this member gave another packet",
     [](const Material& m) {
         // The accepted packet's number, on other contents (another time).
         std::string body = replaced(bodyOf(m.fresh), "\"sequence\":3", "\"sequence\":2");
         // Name and sequence agree with the packet already merged, so neither the name nor the
         // order of sequences gives it away. The fixed time makes the contents differ from the
         // accepted ones, which sets this apart from a plain replay.
         const auto at = body.find("\"time\":\"") + 8;
         body.replace(at, 20, "2001-02-03T04:05:06Z");
         return std::pair(m.acceptedName, signedWith(body, m.secret));
     }},
    {"APlayerTwice", "a field out of range",
     [](const Material& m) {
         // rows(1, ...) gives player 2 each time. The second row gets rank 2 and the lower value
         // 4, so ranks and values are in order and the repeated player is what remains wrong.
         return std::pair(
             m.freshName,
             withRows(m, rows(1, "5") + "," + replaced(rows(1, "4"), "\"rank\":1", "\"rank\":2")));
     }},
};

// Each test gets a league of its own on disk. GetParam belongs to the TEST_P alone; the TEST_F
// tests use just the league and the material.
class HostilePacket : public ::testing::TestWithParam<Hostile> {
  protected:
    void SetUp() override {
        auto& anchor = league.bbses()[0];
        m.older = fileText(league.night(anchor));
        // Emptying the box keeps the first packet from being carried, so the hub never sees
        // sequence 1. The member's count must still go on to 2 and 3, which the table relies on.
        fs::remove_all(anchor.outbox);
        fs::create_directory(anchor.outbox);
        const auto second = league.night(anchor);
        // Read now, because carry moves the file away and the path then points to nothing.
        m.accepted = fileText(second);
        m.acceptedName = second.filename().string();
        league.night(league.bbses()[1]);
        league.carry();
        const auto merged = league.merge();
        ASSERT_EQ(merged.status, 0) << merged.err;
        // Made after the merge, so the hub has not seen it. The file is removed once read, or a
        // later carry would bring a good copy into the inbound box.
        const auto third = league.night(anchor);
        m.fresh = fileText(third);
        m.freshName = third.filename().string();
        fs::remove(third);
        m.secret = secretOf(anchor.key);
        // The Rogue's key is for the same league, but its line is not put in the members file.
        ASSERT_EQ(runLeague(league.root(),
                            {"keygen", "--league", "Galaxy", "--bbs", "Rogue", "rogue.key"})
                      .status,
                  0);
        m.rogueSecret = secretOf(league.root() / "rogue.key");
    }

    // The seed 31 gives the Anchor's world 31 and Bay's world 32.
    LeagueOnDisk league{"Galaxy", {"Anchor", "Bay"}, 31};
    Material m;
};

TEST_P(HostilePacket, IsRefusedWithItsReasonAndChangesNothingElse) {
    const auto [name, bytes] = GetParam().make(m);
    // Taken before the packet is written. The directories are compared one by one, since the
    // inbound box must look empty below while its "refused" directory holds the file.
    const auto hub = snapshot(league.root());
    const auto state = snapshot(league.state());
    const auto done = snapshot(league.inbound() / "done");
    writeText(league.inbound() / name, bytes);

    const auto merged = league.merge();
    EXPECT_EQ(merged.status, 1);
    EXPECT_EQ(merged.out, "");
    const std::string shown = GetParam().shown ? GetParam().shown(name) : name;
    // All of standard error is compared, so an extra line or a second reason fails the test too.
    EXPECT_EQ(merged.err, "qmrank-league: " + (league.inbound() / shown).string() +
                              ": refused: " + GetParam().words + "\n");
    // The hub's directory holds the boards written in SetUp, so this shows that a refusal leaves
    // them as they were.
    EXPECT_EQ(snapshot(league.root()), hub);
    EXPECT_EQ(snapshot(league.state()), state);
    EXPECT_EQ(snapshot(league.inbound() / "done"), done);
    EXPECT_EQ(snapshot(league.inbound()), Snapshot{});
    // The refused file keeps its raw name and its bytes, even where the message shows the name in
    // another form.
    EXPECT_EQ(fileText(league.inbound() / "refused" / name), bytes);
}

// With the prefix left empty, the entry's name follows the test's name directly. Entry names must
// therefore be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(, HostilePacket, ::testing::ValuesIn(HostileTable),
                         [](const auto& entry) { return std::string(entry.param.name); });

// What is no regular file but is named as a packet: never followed or
// read, moved out of the inbound with its reason, and the good packet
// beside it merged.
TEST_F(HostilePacket, ALinkAFifoOrADirectoryNamedAsAPacketIsRefusedAndMovedAside) {
    // Each maker gets the place to fill and a target, which only the link uses. They return void
    // because ASSERT_EQ needs that. Opening a FIFO for reading waits for a writer, so a hub that
    // tried to read it would hang here.
    const std::vector<std::pair<const char*, void (*)(const fs::path&, const fs::path&)>> makers = {
        {"a link", [](const fs::path& at, const fs::path& to) { fs::create_symlink(to, at); }},
        {"a FIFO",
         [](const fs::path& at, const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0644), 0); }},
        {"a directory", [](const fs::path& at, const fs::path&) { fs::create_directory(at); }},
    };
    auto& bay = league.bbses()[1];
    for (std::size_t i = 0; i < makers.size(); ++i) {
        SCOPED_TRACE(makers[i].first);
        // Sequences 100 to 102 are far above those sent, and each pass leaves its own name in
        // "refused".
        const std::string odd = m.anchorName(100 + static_cast<int>(i));
        // The link leads to a well signed packet, so a hub that followed it would not give the
        // reason expected below.
        writeText(league.root() / "elsewhere.qmlp", m.fresh);
        makers[i].second(league.inbound() / odd, league.root() / "elsewhere.qmlp");
        const auto good = league.night(bay);
        league.carry();
        const auto merged = league.merge();
        EXPECT_EQ(merged.status, 1);
        EXPECT_EQ(merged.err, "qmrank-league: " + (league.inbound() / odd).string() +
                                  ": refused: not a regular file (a link, a directory, a FIFO or "
                                  "a device)\n");
        // symlink_status looks at the entry itself; a plain exists would follow the link and
        // answer for its target.
        EXPECT_FALSE(fs::exists(fs::symlink_status(league.inbound() / odd)));
        EXPECT_TRUE(fs::exists(fs::symlink_status(league.inbound() / "refused" / odd)));
        EXPECT_TRUE(fs::exists(league.inbound() / "done" / good.filename()));
        // With the odd file moved aside, the next run has nothing left to refuse and ends with 0.
        EXPECT_EQ(league.merge().status, 0);
    }
}

TEST_F(HostilePacket, APacketOfTheMostBytesIsTakenAndNamesAreNeverCodesInTheBoard) {
    // The fresh packet, its names full of HTML and ANSI, padded to the limit.
    std::string body = bodyOf(m.fresh);
    const auto first = body.find("\"name\":\"") + 8;
    // The name already holds "&amp;", so the HTML board must show "&amp;amp;"; a writer that left
    // existing entities alone would be caught.
    body.replace(first, body.find('"', first) - first, "<script>alert(1)</script>&amp;");
    // The search starts inside the first name, whose new text has no such key, and so finds the
    // next row. The packet needs at least two rows.
    const auto second = body.find("\"name\":\"", first) + 8;
    body.replace(second, body.find('"', second) - second, "\\u001b[2J\\u001b[31mRED");
    const std::size_t around = m.fresh.size() - bodyOf(m.fresh).size();
    const std::string bytes = signedWith(padded(body, 65536 - around - body.size()), m.secret);
    // Confirms the sum before the hub is asked: exactly the limit is taken, while the table has
    // one byte more refused.
    ASSERT_EQ(bytes.size(), 65536u);
    writeText(league.inbound() / m.freshName, bytes);

    const auto merged = league.merge();
    ASSERT_EQ(merged.status, 0) << merged.err;
    const std::string html = fileText(league.root() / "league.html");
    EXPECT_EQ(html.find("<script>alert"), std::string::npos);
    EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt;&amp;amp;"), std::string::npos);
    const std::string ans = fileText(league.root() / "league.ans");
    EXPECT_EQ(ans.find("\x1b[2J"), std::string::npos);
    EXPECT_EQ(ans.find("\x1b[31m"), std::string::npos);
    // Each escape byte becomes a question mark and the rest of the code stays as harmless visible
    // text.
    EXPECT_NE(ans.find("?[2J?[31mRED #"), std::string::npos);
    EXPECT_NE(fileText(league.root() / "league.txt").find("<script>alert(1)</script>&amp; #"),
              std::string::npos);
}

} // namespace
} // namespace qm::test
