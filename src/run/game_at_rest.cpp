#include "run/game_at_rest.h"

#include "gamedata/data_files.h"
#include "gamedata/game_record.h"
#include "platform/host.h"

#include <chrono>
#include <utility>

namespace qm {

namespace {

constexpr std::chrono::milliseconds LookAgainAfter{500};

// PLAYER.QM first: it carries the run lock.
std::optional<platform::GameHolder> holderOfGame() {
    const std::string_view files[] = {PlayerFileName, SectorFileName, PortFileName};
    return platform::host().gameInUse(files, static_cast<std::int64_t>(RecordSize));
}

} // namespace

void awaitGameAtRest(const GameWait& wait) {
    auto found = holderOfGame();
    if (!found) {
        return;
    }
    auto& host = platform::host();
    if (wait.seconds && *wait.seconds > 0 && !found->self) {
        const auto seconds =
            std::to_string(*wait.seconds) + (*wait.seconds == 1 ? " second" : " seconds");
        const std::string speaker(wait.speaker);
        host.consoleLine(speaker + ": " + found->words + ": the game is in use; waiting up to " +
                         seconds + " for it to be free");
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(*wait.seconds);
        while (found && std::chrono::steady_clock::now() < end) {
            host.pause(LookAgainAfter);
            found = holderOfGame();
        }
        if (!found) {
            host.consoleLine(speaker + ": the game is free; the run goes on");
            return;
        }
        found->words += ", still after " + seconds + " of waiting";
        found->afterWait = true;
    }
    failInUse(runSite::gameInUse, std::move(*found));
}

} // namespace qm
