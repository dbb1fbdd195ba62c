#include "run/site_build.h"

#include "platform/codes.h"
#include "ranking/ranking.h"
#include "report/site_history.h"
#include "report/site_pages.h"

#include <algorithm>
#include <new>

namespace qm {

namespace {

std::string joined(const std::string& dir, const std::string& name) {
    return dir.empty() || dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Removes what the build made, then ends the run with its failure.
[[noreturn]] void failBuild(platform::SiteCalls& calls, const std::string& built,
                            const platform::Result& result) {
    if (!built.empty()) {
        calls.removeTree(built);
    }
    failOperation(result, reportSite::buildSite, {});
}

// The names a refusal gives of what DIR holds that the site does not write.
constexpr std::size_t MostStrangersNamed = 3;

} // namespace

void checkSite(platform::SiteCalls& calls, const std::string& dir,
               std::span<const std::string> others) {
    if (const auto refused = siteRefused(calls.look(dir, others))) {
        RunFailure failure{refused->code, reportSite::lookSite};
        failure.detail = refused->strangers;
        throw failure;
    }
}

bool siteWrites(std::string_view name) {
    if (name == "index.html" || name == "feed.atom" || name == "board.json" || name == "players/") {
        return true;
    }
    for (std::int32_t player = FirstRankedPlayer; player <= LastRankedPlayer; ++player) {
        if (name == playerPageName(player)) {
            return true;
        }
    }
    return false;
}

std::optional<SiteRefusal> siteRefused(const platform::SiteFacts& facts) {
    using platform::FileKind;
    namespace code = platform::code;
    if (facts.reached != FileKind::None && facts.reached != FileKind::Directory) {
        return SiteRefusal{code::AccessDenied, {}};
    }
    if (facts.parent != FileKind::Directory) {
        return SiteRefusal{code::PathNotFound, {}};
    }
    if (!facts.parentWritable || facts.holdsGame || facts.gameFileInside || facts.otherInside) {
        return SiteRefusal{code::AccessDenied, {}};
    }
    std::vector<std::string> strangers;
    for (const auto& name : facts.entries) {
        if (!siteWrites(name)) {
            strangers.push_back(name);
        }
    }
    if (strangers.empty()) {
        return std::nullopt;
    }
    std::sort(strangers.begin(), strangers.end());
    std::string words;
    for (std::size_t at = 0; at < strangers.size() && at < MostStrangersNamed; ++at) {
        words += (at == 0 ? "" : ", ") + strangers[at];
    }
    if (strangers.size() > MostStrangersNamed) {
        words += " and " + std::to_string(strangers.size() - MostStrangersNamed) + " more";
    }
    return SiteRefusal{code::AccessDenied, words};
}

std::vector<std::string> staleBuilds(const platform::SiteFacts& facts) {
    std::vector<std::string> stale;
    for (const auto& build : facts.builds) {
        if (build.age >= StaleBuildSeconds &&
            std::all_of(build.entries.begin(), build.entries.end(), siteWrites)) {
            stale.push_back(build.path);
        }
    }
    return stale;
}

namespace {

// Breaks held off while the build directory exists, so that it is removed
// or swapped in before a break ends the run.
class BreaksHeldOff {
  public:
    explicit BreaksHeldOff(platform::SiteCalls& calls) : calls_(calls) { calls_.holdBreaks(); }
    ~BreaksHeldOff() { calls_.breaksFree(); }
    BreaksHeldOff(const BreaksHeldOff&) = delete;
    BreaksHeldOff& operator=(const BreaksHeldOff&) = delete;

  private:
    platform::SiteCalls& calls_;
};

} // namespace

SiteBuilt buildSite(platform::SiteCalls& calls, const std::string& dir,
                    const std::string& historyPath, const std::string& tonight,
                    std::span<const std::string> others, const std::vector<ListEntry>& entries,
                    const Baseline& before) {
    platform::Result failure;
    const auto facts = calls.look(dir, others);
    if (const auto refused = siteRefused(facts)) {
        failure.code = refused->code;
        failBuild(calls, "", failure);
    }
    // Built beside where DIR leads, so that a link stays a link.
    const std::string& place = facts.place.empty() ? dir : facts.place;
    SiteHistory history;
    std::string line = tonight;
    if (!line.empty() && line.back() == '\n') {
        line.pop_back();
    }
    const auto read =
        calls.readLines(historyPath, line, LongestNightLine, [&history](std::string_view text) {
            if (auto night = nightOf(text)) {
                history.add(std::move(*night));
            }
        });
    if (read.code != 0) {
        failBuild(calls, "", read);
    }
    SiteBuilt done;
    done.removed = staleBuilds(facts);
    for (const auto& stale : done.removed) {
        calls.removeTree(stale);
    }
    const BreaksHeldOff held(calls);
    const std::string built = calls.besideDirectory(place);
    for (const auto& made : {built, joined(built, "players")}) {
        if (const auto result = calls.makeDirectory(made); result.code != 0) {
            failBuild(calls, made == built ? "" : built, result);
        }
    }
    try {
        std::string old;
        eachSitePage(entries, before, history,
                     [&](const std::string& name, const std::string& page) {
                         const std::string there = joined(place, name), here = joined(built, name);
                         const bool same = calls.readFile(there, old).code == 0 && old == page;
                         const auto result =
                             same ? calls.keepFile(there, here) : calls.writeFile(here, page);
                         if (result.code != 0) {
                             failBuild(calls, built, result);
                         }
                         (same ? done.kept : done.written).push_back(name);
                     });
    } catch (const std::bad_alloc&) {
        calls.removeTree(built);
        throw;
    }
    if (const auto result = calls.swapIn(built, place); result.code != 0) {
        failBuild(calls, built, result);
    }
    // What DIR held before is now under the built name.
    calls.removeTree(built);
    return done;
}

} // namespace qm
