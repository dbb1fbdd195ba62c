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

// Each refusal names the real fault, in the whole line the user reads.
TEST(Arguments, EverythingElseIsRefusedWithItsFault) {
    const std::vector<std::pair<std::vector<const char*>, std::string>> refused = {
        {{"--dry-rn"}, "unknown option '--dry-rn'"},
        {{"--explian"}, "unknown option '--explian'"},
        {{"-v"}, "unknown option '-v'"},
        {{"--html=a", "--dry-run=x"}, "--dry-run takes no value"},
        {{"PLAYER.QM"}, "unexpected argument 'PLAYER.QM' (players are named only after --explain)"},
        {{"--dry-run", "Ace"},
         "unexpected argument 'Ace' (players are named only after --explain)"},
        {{"--", "--explain"},
         "unexpected argument '--explain' (players are named only after --explain)"},
        {{"--help", "x"}, "--help goes alone, without 'x'"},
        {{"--version", "--help"}, "--version and --help are two answers; give one"},
        {{"-h", "--version"}, "--help and --version are two answers; give one"},
        {{"--help", "--dry-run"}, "--help goes alone, without --dry-run"},
        {{"--explain", "--version"}, "--version goes alone, without --explain"},
        {{"--json", "--help"}, "--help goes alone, without --json"},
        {{"--dry-run", "--dry-run"}, "--dry-run is given twice"},
        {{"--dry-run", "--explain"}, "--dry-run and --explain are two views; give one"},
        {{"--ansi"}, "--ansi and --json go with --dry-run or --explain"},
        {{"--json"}, "--ansi and --json go with --dry-run or --explain"},
        {{"--explain", "--ansi"}, "--ansi goes with --dry-run, without --json"},
        {{"--dry-run", "--ansi", "--json"}, "--ansi goes with --dry-run, without --json"},
        {{"--explain", "-3"}, "unknown option '-3'"},
        {{"--html"}, "--html needs a FILE (one that starts with '-' as --html=-name or ./-name)"},
        {{"--html", ""},
         "--html needs a FILE (one that starts with '-' as --html=-name or ./-name)"},
        {{"--html="}, "--html needs a FILE"},
        {{"--html", "--dry-run"},
         "--html needs a FILE (one that starts with '-' as --html=-name or ./-name)"},
        {{"--utf8", "-a.txt"},
         "--utf8 needs a FILE (one that starts with '-' as --utf8=-name or ./-name)"},
        {{"--html", "a", "--html=b"}, "--html is given twice"},
        {{"--html", "a", "--utf8", "a"}, "--html and --utf8 need two different files"},
        {{"--explain", "--html", "a"},
         "--html and --utf8 go with a run or --dry-run, not --explain"},
        {{"--html", "a", "--json"}, "--ansi and --json go with --dry-run or --explain"},
        {{"--explain", "--quiet"}, "--quiet goes with a run or --dry-run"},
        {{"--all"}, "--all goes with --explain, without a PLAYER"},
        {{"--explain", "--all", "7"}, "--all goes with --explain, without a PLAYER"},
    };
    for (const auto& [words, problem] : refused) {
        const Invocation invocation = read(words);
        EXPECT_EQ(invocation.mode, Mode::Misuse) << words.front() << " " << words.size();
        EXPECT_EQ(misuseText(invocation), "qmrank: " + problem + " (see qmrank --help)\n");
    }
}

} // namespace
} // namespace qm
