// The steps of a site's build, on calls that keep the files in memory: a
// DIR is refused for what it is; a page DIR holds byte for byte is kept, the
// others written; the build is swapped in last; a failure anywhere removes
// what was built and leaves DIR as it was.
#include "failure/failure.h"
#include "run/site_build.h"
#include "test_world.h"

#include <gtest/gtest.h>
#include <map>

namespace qm {
namespace {

using platform::FileKind;
using platform::SiteFacts;

TEST(SiteBuild, ADirectoryIsRefusedForWhatItIs) {
    struct Case {
        SiteFacts facts;
        bool refused;
    };
    const Case cases[] = {
        {{FileKind::None, false, false, false}, false},
        {{FileKind::Directory, false, false, false}, false},
        {{FileKind::Directory, true, false, false}, true},
        {{FileKind::Directory, false, true, false}, true},
        {{FileKind::Directory, false, false, true}, true},
        {{FileKind::Regular, false, false, false}, true},
        {{FileKind::Other, false, false, false}, true},
        {{FileKind::BlockDevice, false, false, false}, true},
    };
    for (const auto& c : cases) {
        const auto refused = siteRefused(c.facts);
        EXPECT_EQ(refused.has_value(), c.refused);
        if (refused) {
            EXPECT_EQ(*refused, platform::code::AccessDenied);
        }
    }
}

// DIR and the directory built beside it as maps of names to bytes.
class MemorySite final : public platform::SiteCalls {
  public:
    std::map<std::string, std::string> files; // "site/index.html", "built/..."
    std::vector<std::string> steps;
    std::string failOn; // the step, as steps names it, that fails
    std::string history = "{\"time\":\"2026-12-24T03:04:05Z\",\"rankings\":[{\"rank\":1,"
                          "\"player\":2,\"name\":\"A\",\"value\":5}]}\n";

    SiteFacts look(const std::string&, std::span<const std::string>) override {
        return {FileKind::Directory, false, false, false};
    }
    platform::Result readLines(const std::string&, std::string_view,
                               const std::function<void(std::string_view)>& line) override {
        line(history.substr(0, history.size() - 1));
        return {};
    }
    platform::Result readFile(const std::string& path, std::string& bytes) override {
        const auto found = files.find(path);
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
        files[path] = bytes;
        return step("write " + path);
    }
    platform::Result keepFile(const std::string& from, const std::string& to) override {
        files[to] = files[from];
        return step("keep " + to);
    }
    platform::Result swapIn(const std::string& built, const std::string& dir) override {
        if (const auto result = step("swap"); result.code != 0) {
            return result;
        }
        std::map<std::string, std::string> swapped;
        for (const auto& [name, bytes] : files) {
            const bool inBuilt = name.starts_with(built + "/");
            const bool inDir = name.starts_with(dir + "/");
            const std::string rest = name.substr(name.find('/'));
            swapped[(inBuilt ? dir
                     : inDir ? built
                             : "") +
                    (inBuilt || inDir ? rest : name)] = bytes;
        }
        files = swapped;
        return {};
    }
    void removeTree(const std::string& dir) override {
        steps.push_back("remove " + dir);
        std::erase_if(files, [&](const auto& file) { return file.first.starts_with(dir + "/"); });
    }
    std::string besideDirectory(const std::string&) override { return "built"; }

  private:
    platform::Result failed() {
        platform::Result result;
        result.code = platform::code::FileNotFound;
        return result;
    }
    platform::Result step(const std::string& name) {
        steps.push_back(name);
        platform::Result result;
        if (name == failOn) {
            result.code = platform::code::ShortWrite;
        }
        return result;
    }
};

SiteBuilt build(MemorySite& site) {
    return buildSite(site, "site", "h.jsonl", "", {}, {}, {});
}

TEST(SiteBuild, APageAsDirHoldsItIsKeptAndTheBuildIsSwappedInLast) {
    MemorySite site;
    const auto first = build(site);
    EXPECT_EQ(first.written, (std::vector<std::string>{"index.html", "feed.atom", "board.json",
                                                       "players/2.html"}));
    EXPECT_TRUE(first.kept.empty());
    const auto page = site.files.at("site/players/2.html");
    site.steps.clear();
    // The same history again: every page is kept.
    const auto again = build(site);
    EXPECT_TRUE(again.written.empty());
    EXPECT_EQ(again.kept.size(), 4u);
    EXPECT_EQ(site.steps.back(), "remove built");
    EXPECT_EQ(site.steps[site.steps.size() - 2], "swap");
    EXPECT_EQ(site.files.at("site/players/2.html"), page);
    EXPECT_EQ(site.files.count("built/index.html"), 0u) << "the old site is removed";
}

TEST(SiteBuild, AFailedStepLeavesDirAsItWasAndNothingBeside) {
    for (const char* failing :
         {"make built", "make built/players", "write built/feed.atom", "swap"}) {
        SCOPED_TRACE(failing);
        MemorySite site;
        site.files["site/index.html"] = "last night";
        site.failOn = failing;
        test::expectRunFailure([&] { build(site); }, platform::code::ShortWrite,
                               reportSite::buildSite);
        EXPECT_EQ(site.files,
                  (std::map<std::string, std::string>{{"site/index.html", "last night"}}));
    }
}

} // namespace
} // namespace qm
