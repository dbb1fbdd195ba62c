#include "platform/host.h"

#include "platform/process.h"

#include <cstdlib>
#include <string>

namespace qm::platform {

namespace {
Host* current = nullptr;
bool progressLeftOut = false;
} // namespace

void leaveOutProgress() {
    progressLeftOut = true;
}

bool progressShown() {
    return !progressLeftOut;
}

Host& host() {
    if (current == nullptr) {
        writeStandardError("qmrank: internal error: a file operation outside a run\n");
        std::abort();
    }
    return *current;
}

HostScope::HostScope(Host& chosen) : previous_(current) {
    current = &chosen;
}

HostScope::~HostScope() {
    current = previous_;
}

std::optional<GameHolder> Host::gameInUse(std::span<const std::string_view>, std::int64_t,
                                          const GameHolder*) {
    return std::nullopt;
}

bool Host::gameStillInUse(std::span<const std::string_view> files, std::int64_t recordSize,
                          const GameHolder& before) {
    return gameInUse(files, recordSize, &before).has_value();
}

void Host::withdrawHistory(Handle) {}

Result Host::checkReplace(std::string_view) {
    return Result{};
}

Result Host::roomForFiles(std::size_t) {
    return Result{};
}

namespace {

// The one cause of a history refused as access denied, for the words.
Refusal causeOf(const HistoryFacts& facts) {
    const PageFacts& page = facts.page;
    if (facts.linkToNothing) {
        return Refusal::LinkToNothing;
    }
    if (facts.gameFile || page.gameNameInGameDirectory || page.nameKnown || page.reachedKnown ||
        page.foreseenReport) {
        return Refusal::GameFile;
    }
    if (page.reached == FileKind::Directory) {
        return Refusal::IsDirectory;
    }
    if (page.reached == FileKind::BlockDevice) {
        return Refusal::BlockDevice;
    }
    return page.readOnly ? Refusal::ReadOnly : Refusal::Unknown;
}

} // namespace

std::optional<Result> historyRefused(const HistoryFacts& facts) {
    const auto refused = decideHistory(facts);
    if (!refused) {
        return std::nullopt;
    }
    return Result{refused->code, 0,
                  refused->code == code::AccessDenied ? causeOf(facts) : Refusal::Unknown};
}

std::optional<std::uint64_t> ViewableHost::fileSizeLimit() const {
    return std::nullopt;
}

SiteCalls& Host::siteCalls() {
    return systemSiteCalls();
}

void Host::consoleLine(std::string_view text) {
    if (progressLeftOut) {
        return;
    }
    std::string line(text);
    line += "\r\n";
    writeStandardError(line);
}

} // namespace qm::platform
