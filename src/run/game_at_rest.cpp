#include "run/game_at_rest.h"

#include "gamedata/data_files.h"
#include "gamedata/game_record.h"
#include "platform/host.h"

#include <chrono>

namespace qm {

namespace {

constexpr std::chrono::milliseconds LookAgainAfter{500};

// PLAYER.QM first: it carries the run lock.
std::optional<std::string> holderOfGame() {
    const std::string_view files[] = {PlayerFileName, SectorFileName, PortFileName};
    return platform::host().gameInUse(files, static_cast<std::int64_t>(RecordSize));
}

} // namespace

void awaitGameAtRest(std::optional<unsigned> waitSeconds, std::string* holder) {
    auto found = holderOfGame();
    if (!found) {
        return;
    }
    auto& host = platform::host();
    if (waitSeconds && *waitSeconds > 0) {
        const auto seconds =
            std::to_string(*waitSeconds) + (*waitSeconds == 1 ? " second" : " seconds");
        host.consoleLine("qmrank: " + *found + ": the game is in use; waiting up to " + seconds +
                         " for it to be free");
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(*waitSeconds);
        while (found && std::chrono::steady_clock::now() < end) {
            host.pause(LookAgainAfter);
            found = holderOfGame();
        }
        if (!found) {
            host.consoleLine("qmrank: the game is free; the run goes on");
            return;
        }
        *found += ", still after " + seconds + " of waiting";
    }
    if (holder != nullptr) {
        *holder = *found;
    }
    failRun(platform::code::AccessDenied, runSite::gameInUse);
}

} // namespace qm
