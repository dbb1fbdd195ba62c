// The steps of a site's build, on calls that keep the files in memory: a
// DIR is refused for what it is; a page DIR holds byte for byte is kept, the
// others written; the build is swapped in last; a failure anywhere removes
// what was built and leaves DIR as it was.
#include "failure/failure.h"
#include "run/site_build.h"
#include "test_world.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace qm {
namespace {

using platform::FileKind;
using platform::SiteFacts;

// DIR as a directory of the site's own, in a parent this user may write,
// changed by change.
SiteFacts factsWith(const std::function<void(SiteFacts&)>& change) {
    // What a case does not change stays acceptable: these facts, unchanged, are the first case
    // below and are taken.
    SiteFacts facts;
    facts.reached = FileKind::Directory;
    facts.place = "site";
    // Names are relative to DIR, and a directory ends in a slash. The two player pages are the
    // lowest and the highest number the site may own.
    facts.entries = {"index.html", "feed.atom",      "board.json",
                     "players/",   "players/2.html", "players/80.html"};
    // Runs last, so a case can replace the entries as well as add to them.
    change(facts);
    return facts;
}

TEST(SiteBuild, ADirectoryIsRefusedForWhatItIs) {
    namespace code = platform::code;
    struct Case {
        const char* what;
        std::function<void(SiteFacts&)> change;
        std::uint8_t refused; // 0: taken
        // The entries that are not the site's, as the refusal lists them; empty when DIR is
        // refused for another reason.
        std::string strangers;
    };
    // A missing DIR is taken as long as its parent is a directory. Strangers are listed in sorted
    // order, three at most and then a count: of e, d, c, b, a and index.html the last is the
    // site's own, which leaves "a, b, c and 2 more".
    const Case cases[] = {
        {"the site's own", [](SiteFacts&) {}, 0, ""},
        {"empty", [](SiteFacts& f) { f.entries.clear(); }, 0, ""},
        {"missing",
         [](SiteFacts& f) {
             f.reached = FileKind::None;
             f.entries.clear();
         },
         0, ""},
        {"holds the game", [](SiteFacts& f) { f.holdsGame = true; }, code::AccessDenied, ""},
        {"a game file's name", [](SiteFacts& f) { f.gameFileInside = true; }, code::AccessDenied,
         ""},
        {"another file of the run", [](SiteFacts& f) { f.otherInside = true; }, code::AccessDenied,
         ""},
        {"a file", [](SiteFacts& f) { f.reached = FileKind::Regular; }, code::AccessDenied, ""},
        {"a FIFO", [](SiteFacts& f) { f.reached = FileKind::Other; }, code::AccessDenied, ""},
        {"a device", [](SiteFacts& f) { f.reached = FileKind::BlockDevice; }, code::AccessDenied,
         ""},
        {"parent missing",
         [](SiteFacts& f) {
             f.reached = FileKind::None;
             f.parent = FileKind::None;
         },
         code::PathNotFound, ""},
        {"parent a file",
         [](SiteFacts& f) {
             f.reached = FileKind::None;
             f.parent = FileKind::Regular;
         },
         code::PathNotFound, ""},
        {"parent not writable", [](SiteFacts& f) { f.parentWritable = false; }, code::AccessDenied,
         ""},
        {"a file of the user's", [](SiteFacts& f) { f.entries.push_back("important.txt"); },
         code::AccessDenied, "important.txt"},
        {"a directory of the user's", [](SiteFacts& f) { f.entries.push_back("blog/"); },
         code::AccessDenied, "blog/"},
        {"players as a file", [](SiteFacts& f) { f.entries = {"players"}; }, code::AccessDenied,
         "players"},
        {"another page in players/",
         [](SiteFacts& f) {
             // Just outside the range on both sides: 2 and 80 are the site's pages, 1 and 81 are
             // not.
             f.entries.push_back("players/1.html");
             f.entries.push_back("players/81.html");
             f.entries.push_back("players/old/");
         },
         code::AccessDenied, "players/1.html, players/81.html, players/old/"},
        {"many", [](SiteFacts& f) { f.entries = {"e", "d", "c", "b", "a", "index.html"}; },
         code::AccessDenied, "a, b, c and 2 more"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto refused = siteRefused(factsWith(c.change));
        EXPECT_EQ(refused ? refused->code : 0, c.refused);
        if (refused) {
            EXPECT_EQ(refused->strangers, c.strangers);
        }
    }
}

TEST(SiteBuild, OnlyABuildLeftLongAgoWithNothingButTheSiteIsRemoved) {
    const auto facts = factsWith([](SiteFacts& f) {
        // Each build has its name, its entries and its age in seconds. The limit itself counts as
        // stale, so "a" goes and "young", one second below it, stays. An empty build may go too,
        // but "other" stays at ten times the age because notes.txt is not the site's.
        f.builds = {
            {"a", {"index.html", "players/", "players/3.html"}, StaleBuildSeconds},
            {"b", {}, StaleBuildSeconds + 1},
            {"young", {"index.html"}, StaleBuildSeconds - 1},
            {"other", {"index.html", "notes.txt"}, 10 * StaleBuildSeconds},
        };
    });
    EXPECT_EQ(staleBuilds(facts), (std::vector<std::string>{"a", "b"}));
}

// DIR and the directory built beside it as maps of names to bytes.
class MemorySite final : public platform::SiteCalls {
  public:
    // Directories have no entry of their own; they exist only as the first parts of these names.
    std::map<std::string, std::string> files; // "site/index.html", "built/..."
    std::vector<std::string> steps;
    std::string failOn; // the step, as steps names it, that fails
    // One ranking with player 2 alone, so the site has a single player page, players/2.html.
    std::string history = "{\"time\":\"2026-12-24T03:04:05Z\",\"rankings\":[{\"rank\":1,"
                          "\"player\":2,\"name\":\"A\",\"value\":5}]}\n";

    // These facts do not follow the files: a second build is still told that DIR is empty, and
    // finds the pages it can keep through readFile.
    SiteFacts facts = factsWith([](SiteFacts& f) { f.entries.clear(); });
    SiteFacts look(const std::string&, std::span<const std::string>) override { return facts; }
    platform::Result readLines(const std::string&, std::string_view, std::size_t,
                               const std::function<void(std::string_view)>& line) override {
        // The line is handed over without its newline.
        line(history.substr(0, history.size() - 1));
        return {};
    }
    platform::Result readFile(const std::string& path, std::string& bytes) override {
        const auto found = files.find(path);
        // A page that DIR does not hold yet is reported as a failed read, which is no failure of
        // the build: the page is then written.
        if (found == files.end()) {
            return failed();
        }
        bytes = found->second;
        return {};
    }
    platform::Result makeDirectory(const std::string& path) override {
        return step("make " + path);
    }
    platform::Result writeFile(const std::string& path, std::string_view bytes) override {
        // Stored before the step can fail, so a failed write leaves its file behind and the build
        // has to remove it.
        files[path] = bytes;
        return step("write " + path);
    }
    platform::Result keepFile(const std::string& from, const std::string& to) override {
        files[to] = files[from];
        return step("keep " + to);
    }
    platform::Result swapIn(const std::string& built, const std::string& dir) override {
        // A failed swap returns before a name is changed, so DIR is either wholly the old site or
        // wholly the new one.
        if (const auto result = step("swap"); result.code != 0) {
            return result;
        }
        // The two trees trade names: built/index.html becomes site/index.html and the other way
        // round. A second map is needed because both may hold the same page, and renaming in place
        // would overwrite one of them.
        std::map<std::string, std::string> swapped;
        for (const auto& [name, bytes] : files) {
            const bool inBuilt = name.starts_with(built + "/");
            const bool inDir = name.starts_with(dir + "/");
            // Keeps the slash, so site/players/2.html gives /players/2.html. Each name must
            // contain a slash, or substr throws.
            const std::string rest = name.substr(name.find('/'));
            swapped[(inBuilt ? dir
                     : inDir ? built
                             : "") +
                    (inBuilt || inDir ? rest : name)] = bytes;
        }
        files = swapped;
        return {};
    }
    // Noted as a step, but it returns nothing and so cannot be made to fail. The slash in the
    // prefix keeps a directory whose name merely starts the same.
    void removeTree(const std::string& dir) override {
        steps.push_back("remove " + dir);
        std::erase_if(files, [&](const auto& file) { return file.first.starts_with(dir + "/"); });
    }
    // A fixed name, so that the tests can spell out steps such as "write built/feed.atom".
    std::string besideDirectory(const std::string&) override { return "built"; }

  private:
    platform::Result failed() {
        platform::Result result;
        result.code = platform::code::FileNotFound;
        return result;
    }
    platform::Result step(const std::string& name) {
        // Noted before the check, so a step that fails is in the list as well.
        steps.push_back(name);
        platform::Result result;
        if (name == failOn) {
            result.code = platform::code::ShortWrite;
        }
        return result;
    }
};

// "site" and "built" are the two prefixes in the files map. The history's name does not matter,
// since readLines ignores it.
SiteBuilt build(MemorySite& site) {
    return buildSite(site, "site", "h.jsonl", "", {}, {}, {});
}

TEST(SiteBuild, APageAsDirHoldsItIsKeptAndTheBuildIsSwappedInLast) {
    MemorySite site;
    const auto first = build(site);
    EXPECT_EQ(first.written, (std::vector<std::string>{"index.html", "feed.atom", "board.json",
                                                       "players/2.html"}));
    EXPECT_TRUE(first.kept.empty());
    // A copy of the bytes, as the next build replaces the map they are in.
    const auto page = site.files.at("site/players/2.html");
    // From here on the steps are those of the second build alone.
    site.steps.clear();
    // The same history again: every page is kept.
    const auto again = build(site);
    EXPECT_TRUE(again.written.empty());
    EXPECT_EQ(again.kept.size(), 4u);
    // The old site can go only after the swap, when it bears the built name; removing before it
    // would delete the new pages.
    EXPECT_EQ(site.steps.back(), "remove built");
    EXPECT_EQ(site.steps[site.steps.size() - 2], "swap");
    EXPECT_EQ(site.files.at("site/players/2.html"), page);
    EXPECT_EQ(site.files.count("built/index.html"), 0u) << "the old site is removed";
}

TEST(SiteBuild, AFailedStepLeavesDirAsItWasAndNothingBeside) {
    // Failures at four stages: before anything is built, between the directories, with a page
    // already stored, and with the whole site built.
    for (const char* failing :
         {"make built", "make built/players", "write built/feed.atom", "swap"}) {
        SCOPED_TRACE(failing);
        MemorySite site;
        site.files["site/index.html"] = "last night";
        site.failOn = failing;
        test::expectRunFailure([&] { build(site); }, platform::code::ShortWrite,
                               reportSite::buildSite);
        // The whole map is compared, so both a change to DIR and a file left under built/ would
        // show.
        EXPECT_EQ(site.files,
                  (std::map<std::string, std::string>{{"site/index.html", "last night"}}));
    }
}

} // namespace
} // namespace qm
