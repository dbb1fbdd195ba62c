#include "run/game_at_rest.h"

#include "gamedata/data_files.h"
#include "gamedata/game_record.h"
#include "platform/host.h"
#include "platform/process.h"

#include <algorithm>
#include <utility>

namespace qm {

namespace {

constexpr std::chrono::milliseconds LookAgainAfter{500};

// PLAYER.QM first: it carries the run lock.
constexpr std::string_view GameFiles[] = {PlayerFileName, SectorFileName, PortFileName};
constexpr auto GameRecordSize = static_cast<std::int64_t>(RecordSize);

class ProcessClock final : public WaitClock {
  public:
    std::chrono::steady_clock::time_point now() override {
        return std::chrono::steady_clock::now();
    }
    void pause(std::chrono::milliseconds time) override { platform::pauseFor(time); }
};

// The game held by named when the wait began: looked at every half second,
// the last pause cut short at end, only for whether it is still in use;
// still in use at end, its holder named again (the one named before is
// asked first, so that the process table is read again only for another
// holder). Nothing: the game is no longer in use.
std::optional<platform::GameHolder> heldUntil(std::chrono::steady_clock::time_point end,
                                              const platform::GameHolder& named, WaitClock& clock) {
    auto& host = platform::host();
    for (auto now = clock.now(); now < end; now = clock.now()) {
        clock.pause(
            std::min(LookAgainAfter, std::chrono::ceil<std::chrono::milliseconds>(end - now)));
        if (clock.now() < end && !host.gameStillInUse(GameFiles, GameRecordSize, named)) {
            return std::nullopt;
        }
    }
    return host.gameInUse(GameFiles, GameRecordSize, &named);
}

} // namespace

WaitClock& processClock() {
    static ProcessClock clock;
    return clock;
}

void awaitGameAtRest(const GameWait& wait) {
    auto& host = platform::host();
    auto found = host.gameInUse(GameFiles, GameRecordSize, nullptr);
    if (!found) {
        return;
    }
    if (wait.seconds && *wait.seconds > 0 && !found->self) {
        const auto seconds =
            std::to_string(*wait.seconds) + (*wait.seconds == 1 ? " second" : " seconds");
        const std::string speaker(wait.speaker);
        host.consoleLine(speaker + ": " + found->words + ": the game is in use; waiting up to " +
                         seconds + " for it to be free");
        // A break ends the run as anywhere, and says so after the line
        // that it waits.
        if (platform::progressShown()) {
            platform::setBrokenWaitWords(speaker +
                                         ": the wait was broken off; nothing was written\r\n");
        }
        WaitClock& clock = wait.clock != nullptr ? *wait.clock : processClock();
        found = heldUntil(clock.now() + std::chrono::seconds(*wait.seconds), *found, clock);
        platform::setBrokenWaitWords({});
        // Nothing holds the game now, which need not be whole: the run's own
        // opens tell.
        if (!found) {
            host.consoleLine(speaker + ": the game is no longer in use; the run goes on");
            return;
        }
        found->words += ", still after " + seconds + " of waiting";
    }
    // A sysop who gave --wait, 0 among its values, knows of it: the words
    // then ask for a longer one.
    found->afterWait = wait.seconds.has_value() && !found->self;
    failInUse(runSite::gameInUse, std::move(*found));
}

} // namespace qm
