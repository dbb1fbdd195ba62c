#include "run/site_build.h"

#include "platform/codes.h"
#include "report/site_history.h"
#include "report/site_pages.h"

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

} // namespace

void checkSite(platform::SiteCalls& calls, const std::string& dir,
               std::span<const std::string> others) {
    if (const auto refused = siteRefused(calls.look(dir, others))) {
        platform::Result failure;
        failure.code = *refused;
        failOperation(failure, reportSite::lookSite, {});
    }
}

std::optional<std::uint8_t> siteRefused(const platform::SiteFacts& facts) {
    using platform::FileKind;
    if (facts.reached != FileKind::None && facts.reached != FileKind::Directory) {
        return platform::code::AccessDenied;
    }
    if (facts.holdsGame || facts.gameFileInside || facts.otherInside) {
        return platform::code::AccessDenied;
    }
    return std::nullopt;
}

SiteBuilt buildSite(platform::SiteCalls& calls, const std::string& dir,
                    const std::string& historyPath, const std::string& tonight,
                    std::span<const std::string> others, const std::vector<ListEntry>& entries,
                    const Baseline& before) {
    platform::Result failure;
    if (const auto refused = siteRefused(calls.look(dir, others))) {
        failure.code = *refused;
        failBuild(calls, "", failure);
    }
    SiteHistory history;
    std::string line = tonight;
    if (!line.empty() && line.back() == '\n') {
        line.pop_back();
    }
    const auto read = calls.readLines(historyPath, line, [&history](std::string_view text) {
        if (auto night = nightOf(text)) {
            history.add(std::move(*night));
        }
    });
    if (read.code != 0) {
        failBuild(calls, "", read);
    }
    const std::string built = calls.besideDirectory(dir);
    for (const auto& made : {built, joined(built, "players")}) {
        if (const auto result = calls.makeDirectory(made); result.code != 0) {
            failBuild(calls, made == built ? "" : built, result);
        }
    }
    SiteBuilt done;
    std::string old;
    eachSitePage(entries, before, history, [&](const std::string& name, const std::string& page) {
        const std::string there = joined(dir, name), here = joined(built, name);
        const bool same = calls.readFile(there, old).code == 0 && old == page;
        const auto result = same ? calls.keepFile(there, here) : calls.writeFile(here, page);
        if (result.code != 0) {
            failBuild(calls, built, result);
        }
        (same ? done.kept : done.written).push_back(name);
    });
    if (const auto result = calls.swapIn(built, dir); result.code != 0) {
        failBuild(calls, built, result);
    }
    // What DIR held before is now under the built name.
    calls.removeTree(built);
    return done;
}

} // namespace qm
