#include "platform/host.h"

#include "platform/process.h"

#include <cstdlib>
#include <string>
#include <thread>

namespace qm::platform {

namespace {
Host* current = nullptr;
bool progressLeftOut = false;
} // namespace

void leaveOutProgress() {
    progressLeftOut = true;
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

std::optional<GameHolder> Host::gameInUse(std::span<const std::string_view>, std::int64_t) {
    return std::nullopt;
}

void Host::withdrawHistory(Handle) {}

void Host::pause(std::chrono::milliseconds time) {
    std::this_thread::sleep_for(time);
}

std::optional<Result> historyRefused(const HistoryFacts& facts) {
    const auto refused = decideHistory(facts);
    if (!refused) {
        return std::nullopt;
    }
    return Result{refused->code, 0,
                  refused->linkToNothing ? Refusal::LinkToNothing : Refusal::Unknown};
}

std::optional<std::uint64_t> ViewableHost::fileSizeLimit() const {
    return std::nullopt;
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
