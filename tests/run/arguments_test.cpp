// Which command lines run the job, which open a view, and which are refused
// (before any file is opened) with the reason.
#include "refused_arguments.h"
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
}

TEST(Arguments, EverythingElseIsRefused) {
    for (const auto& line : test::RefusedCommandLines) {
        std::vector<const char*> words;
        for (const auto& word : line) {
            words.push_back(word.c_str());
        }
        const Invocation invocation = read(words);
        EXPECT_EQ(invocation.mode, Mode::Misuse) << line.front() << " " << line.size();
        EXPECT_FALSE(invocation.problem.empty());
    }
}

} // namespace
} // namespace qm
