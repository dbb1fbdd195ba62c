// Which command lines run the job, which open a view, and which are refused
// (before any file is opened) with the reason.
#include "refused_arguments.h"
#include "run/arguments.h"

#include "report/picture.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

Invocation read(std::vector<const char*> words) {
    words.insert(words.begin(), "qmrank");
    return readInvocation(words);
}

TEST(Arguments, ModesAndTheirOptions) {
    EXPECT_EQ(read({}).mode, Mode::Run);
    EXPECT_EQ(read({"--help"}).mode, Mode::Help);
    EXPECT_EQ(read({"-h"}).mode, Mode::Help);
    EXPECT_EQ(read({"--version"}).mode, Mode::Version);
    EXPECT_EQ(read({"--dry-run"}).mode, Mode::DryRun);
    EXPECT_TRUE(read({"--dry-run", "--ansi"}).ansi);
    EXPECT_TRUE(read({"--json", "--dry-run"}).json);
    const Invocation explain = read({"--explain", "7", "Ace", "--json"});
    EXPECT_EQ(explain.mode, Mode::Explain);
    EXPECT_TRUE(explain.json);
    EXPECT_EQ(explain.players, (std::vector<std::string>{"7", "Ace"}));
    const Invocation pages = read({"--utf8", "b.txt", "--html", "web/a.html"});
    EXPECT_EQ(pages.mode, Mode::Run);
    EXPECT_EQ(pages.pages.html, "web/a.html");
    EXPECT_EQ(pages.pages.utf8, "b.txt");
    const Invocation bulletins =
        read({"--ctrl-a", "m.msg", "--pipe-codes=p.asc", "--pcboard", "b.pcb", "--utf8-ansi",
              "r.utf8ans", "--html-fragment", "f.html", "--movement"});
    EXPECT_EQ(bulletins.mode, Mode::Run) << bulletins.problem;
    EXPECT_EQ(bulletins.pages.ctrlA, "m.msg");
    EXPECT_EQ(bulletins.pages.pipeCodes, "p.asc");
    EXPECT_EQ(bulletins.pages.pcboard, "b.pcb");
    EXPECT_EQ(bulletins.pages.utf8Ansi, "r.utf8ans");
    EXPECT_EQ(bulletins.pages.htmlFragment, "f.html");
    EXPECT_TRUE(bulletins.board.movement);
    const Invocation dryPages = read({"--dry-run", "--html", "./-a.html", "--ansi"});
    EXPECT_EQ(dryPages.mode, Mode::DryRun);
    EXPECT_TRUE(dryPages.ansi);
    EXPECT_EQ(dryPages.pages.html, "./-a.html");
    EXPECT_EQ(read({}).wait, std::nullopt);
    const Invocation waiting = read({"--wait", "600", "--html", "a"});
    EXPECT_EQ(waiting.mode, Mode::Run);
    EXPECT_EQ(waiting.wait, 600u);
    EXPECT_EQ(read({"--dry-run", "--wait", "0"}).wait, 0u);
    EXPECT_EQ(read({"--wait", "86400"}).wait, 86400u);
    // The most is a cap on the value, not on its digits.
    EXPECT_EQ(read({"--wait", "000003"}).wait, 3u);
    EXPECT_EQ(read({"--wait=0000000000000000000086400"}).wait, 86400u);
    EXPECT_EQ(read({"--wait", "00"}).wait, 0u);
}

TEST(Arguments, EqualsAndTheEndOfOptions) {
    const Invocation equals = read({"--html=web/a.html", "--utf8=-b.txt", "--dry-run"});
    EXPECT_EQ(equals.mode, Mode::DryRun);
    EXPECT_EQ(equals.pages.html, "web/a.html");
    EXPECT_EQ(equals.pages.utf8, "-b.txt"); // spelt with '=', a '-' is meant
    const Invocation ended = read({"--explain", "--", "-Ace", "--json"});
    EXPECT_EQ(ended.mode, Mode::Explain);
    EXPECT_FALSE(ended.json);
    EXPECT_EQ(ended.players, (std::vector<std::string>{"-Ace", "--json"}));
    const Invocation before = read({"Ace", "--explain", "-"});
    EXPECT_EQ(before.players, (std::vector<std::string>{"Ace", "-"}));
    EXPECT_TRUE(read({"--quiet"}).quiet);
    EXPECT_TRUE(read({"--dry-run", "--quiet"}).quiet);
    EXPECT_TRUE(read({"--explain", "--all"}).all);
    EXPECT_EQ(read({"--"}).mode, Mode::Run);
}

// A switch given again means what it meant once, as a wrapper that adds
// --quiet to a command that has it expects.
TEST(Arguments, ASwitchGivenAgainMeansTheSame) {
    const Invocation quiet = read({"--quiet", "--quiet"});
    EXPECT_EQ(quiet.mode, Mode::Run);
    EXPECT_TRUE(quiet.quiet);
    const Invocation dry = read({"--dry-run", "--json", "--quiet", "--json", "--quiet"});
    EXPECT_EQ(dry.mode, Mode::DryRun);
    EXPECT_TRUE(dry.json && dry.quiet);
    EXPECT_TRUE(read({"--explain", "--all", "--all"}).all);
    const Invocation board = read({"--movement", "--utf8", "a.txt", "--movement"});
    EXPECT_EQ(board.mode, Mode::Run);
    EXPECT_TRUE(board.board.movement);
    EXPECT_EQ(read({"--quiet", "--quiet=1"}).problem, "--quiet takes no value");
}

// Each refusal names the real fault, in the whole line the user reads.
TEST(Arguments, EverythingElseIsRefusedWithItsFault) {
    for (const auto& line : test::RefusedCommandLines) {
        std::vector<const char*> words;
        for (const auto& word : line.words) {
            words.push_back(word.c_str());
        }
        const Invocation invocation = read(words);
        EXPECT_EQ(invocation.mode, Mode::Misuse) << line.words.front() << " " << line.words.size();
        EXPECT_EQ(misuseText(invocation), "qmrank: " + line.problem + " (see qmrank --help)\n");
    }
}

} // namespace
} // namespace qm

namespace qm {
namespace {

TEST(Arguments, MovementHistoryAndPicture) {
    const Invocation run = read({"--movement", "--utf8", "a.txt", "--history", "h.jsonl"});
    EXPECT_EQ(run.mode, Mode::Run);
    EXPECT_TRUE(run.board.movement);
    EXPECT_EQ(run.board.history, "h.jsonl");
    const Invocation dry = read({"--dry-run", "--json", "--history", "./-h.jsonl"});
    EXPECT_EQ(dry.mode, Mode::DryRun);
    EXPECT_EQ(dry.board.history, "./-h.jsonl");
    const Invocation site = read({"--history", "h.jsonl", "--site=web"});
    EXPECT_EQ(site.mode, Mode::Run);
    EXPECT_EQ(site.board.site, "web");
    const Invocation picture = read({"--png", "b.png"});
    if (picturesBuilt()) {
        EXPECT_EQ(picture.mode, Mode::Run);
        EXPECT_EQ(picture.board.picture, "b.png");
    } else {
        EXPECT_EQ(picture.mode, Mode::Misuse);
        EXPECT_NE(picture.problem.find("this build has no pictures"), std::string::npos);
    }
    const std::vector<std::vector<const char*>> refused = {
        {"--movement"},
        {"--dry-run", "--movement"},
        {"--explain", "--movement"},
        {"--explain", "--history", "h"},
        {"--explain", "--png", "p.png"},
        {"--history"},
        {"--history", "--dry-run"},
        {"--history", "a", "--history", "b"},
        {"--png", "-p.png"},
        {"--png", "a", "--png", "b"},
        {"--history", "a", "--utf8", "a"},
        {"--html", "a", "--png", "a"},
        {"--history", "a", "--png", "a"},
        {"--site", "s"},
        {"--dry-run", "--site", "s"},
        {"--explain", "--history", "h", "--site", "s"},
        {"--history", "h", "--site"},
        {"--history", "h", "--site", "h"},
        {"--history", "h", "--html", "s", "--site", "s"},
    };
    for (const auto& words : refused) {
        const Invocation invocation = read(words);
        EXPECT_EQ(invocation.mode, Mode::Misuse) << words.front() << " " << words.size();
        EXPECT_FALSE(invocation.problem.empty());
    }
}

} // namespace
} // namespace qm
