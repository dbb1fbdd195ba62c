// Which command lines run the job, which open a view, and which are refused
// (before any file is opened) with the reason.
#include "run/arguments.h"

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
}

TEST(Arguments, EverythingElseIsRefused) {
    const std::vector<std::vector<const char*>> refused = {
        {"--dry-rn"},
        {"--explian"},
        {"PLAYER.QM"},
        {"--help", "x"},
        {"-v"},
        {"--dry-run", "--explain"},
        {"--ansi"},
        {"--json"},
        {"--explain", "--ansi"},
        {"--dry-run", "Ace"},
        {"--dry-run", "--ansi", "--json"},
        {"Ace", "--explain"},
        {"--explain", "-3"},
        {"--html"},
        {"--html", ""},
        {"--html", "--dry-run"},
        {"--utf8", "-a.txt"},
        {"--html", "a", "--html", "b"},
        {"--html", "a", "--utf8", "a"},
        {"--explain", "--html", "a"},
        {"--html", "a", "--json"},
        {"--wait"},
        {"--wait", ""},
        {"--wait", "-1"},
        {"--wait", "1.5"},
        {"--wait", "3s"},
        {"--wait", "86401"},
        {"--wait", "99999999999"},
        {"--wait", "3", "--wait", "4"},
        {"--explain", "--wait", "3"},
    };
    for (const auto& words : refused) {
        const Invocation invocation = read(words);
        EXPECT_EQ(invocation.mode, Mode::Misuse) << words.front() << " " << words.size();
        EXPECT_FALSE(invocation.problem.empty());
    }
}

} // namespace
} // namespace qm
