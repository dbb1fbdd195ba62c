#include "run/run_sequence.h"

#include "gamedata/data_files.h"
#include "ranking/ranking.h"
#include "report/picture.h"
#include "report/previous_ranks.h"
#include "report/rankings.h"
#include "run/game_at_rest.h"
#include "run/history.h"
#include "run/open_files.h"
#include "run/site_build.h"
#include "weights/weight_warnings.h"
#include "weights/weights.h"

#include <new>
#include <utility>

namespace qm {

namespace {

void runReportStage(const OpenGame& game, RunDetails& details, bool keepBefore, bool putBack) {
    WeightLines lines;
    details.weights = readWeights(&lines, &details.weightsFile);
    details.weightWarnings = weightWarnings(lines, details.weights, details.weightsFile);
    platform::host().consoleLine("Rankings Players...");
    valuePlayers(game, details.weights, keepBefore ? &details.playersBefore : nullptr, putBack);
    details.head = buildRankedList(game);
    details.bulletin = writeRankings(game, details.head, &details.entries);
}

// What is asked for beside the pages, once the game is complete: the board
// before (the history's last line, or the player file as the run read it),
// the pages with movement or without, and the picture.
void writeBoard(RunDetails& found, const std::optional<Baseline>& fromHistory,
                const PageRequest& pages, const BoardRequest& board) {
    const std::string ansi = board.picture.empty() ? std::string() : ansiText(found.bulletin);
    if (!ansi.empty()) {
        startPicture(ansi);
    }
    found.before = fromHistory ? withoutNewcomers(*fromHistory, found.playersBefore)
                               : previousRanks(found.playersBefore);
    writePages(board.movement ? bulletinWithMovement(found.entries, found.before) : found.bulletin,
               pages);
    if (!board.picture.empty()) {
        writePicture(ansi, board.picture);
    }
}

// The player records as the run read them, written back over what the
// run made of them; whether every write went through.
bool putBackPlayers(platform::Host& host, platform::Handle player,
                    const std::vector<std::uint8_t>& before) {
    bool whole = true;
    for (std::size_t at = FirstRankedPlayer * RecordSize; at + RecordSize <= before.size();
         at += RecordSize) {
        const auto record = std::as_bytes(std::span(before).subspan(at, RecordSize));
        const auto written = host.writeAt(player, static_cast<std::int64_t>(at), record);
        whole = whole && written.code == 0 && written.bytes == RecordSize;
    }
    return whole;
}

} // namespace

RunOutcome outcomeOf(const RunFailure& failure) {
    return RunOutcome{failure.code, failureMessage(failure), failure};
}

RunOutcome runQmrank(platform::Host& host, RunDetails* details, const PageRequest& pages,
                     const GameWait& wait, const BoardRequest& board) {
    const platform::HostScope scope(host);
    RunDetails found;
    RunOutcome outcome;
    // Only a run asked for more than today's files does any of the work for
    // it, so the others make exactly the operations they always made.
    const bool extra = board.movement || !board.history.empty() || !board.picture.empty() ||
                       board.baseline || !board.site.empty();
    // Without a history, or with one that holds no line yet, the next run
    // counts its movement from the values in PLAYER.QM: a run that fails or
    // is broken off before it is complete puts them back as they were, so
    // that the run made again, as the words advise, counts from the board
    // before, not from this run's own values.
    bool putBack = board.movement && board.history.empty();
    platform::Handle player = -1;
    OpenedHistory history;
    try {
        awaitGameAtRest(wait);
        const OpenGame game = openDataFiles(host);
        player = game.player;
        // Opened and read under the game's lock, before anything is changed:
        // a history that cannot be read or appended to stops the run with
        // the game as it was.
        if (!board.history.empty()) {
            history = openHistory(board.history);
            putBack = board.movement && !history.board;
        }
        // The run's other files, none of which may lie inside the site.
        std::vector<std::string> others = {board.history, board.picture};
        for (const auto& kind : pageKinds()) {
            others.push_back(pages.*kind.file);
        }
        if (!board.site.empty()) {
            checkSite(host.siteCalls(), board.site, others);
        }
        // So is everything else the run will write that can be refused,
        // and the files it will need open at once, which leave the
        // renderer's load room enough, so that it fails only for a reason
        // of its own; it is loaded before the game changes.
        checkPages(pages);
        if (!board.picture.empty()) {
            checkPicture(board.picture);
        }
        checkRoomForFiles(pages, board);
        if (!board.picture.empty()) {
            awaitRenderer();
        }
        runReportStage(game, found, extra, putBack);
        // The run lock goes with PLAYER.QM's close: the pages and the
        // history's line come before it, so that no other run starts until
        // the last page is in place, nor reads the history's last line while
        // this run's line is still being appended.
        if (extra) {
            writeBoard(found, history.board, pages, board);
        } else {
            writePages(found.bulletin, pages);
        }
        if (!board.history.empty()) {
            found.historyTime = utcNow();
            found.historyLine =
                historyLine(found.historyTime, found.weights, found.entries, found.before);
            appendHistory(history, found.historyLine);
            history.handle = -1;
            found.historyLineIn = true;
        }
        // Complete but for the closes, which end the player file's handle.
        if (putBack) {
            host.forgetForBreak();
            player = -1;
            found.valuesStay = true;
        }
        // Under the run lock still, so that no other run swaps the site
        // meanwhile.
        if (!board.site.empty()) {
            found.site = buildSite(host.siteCalls(), board.site, board.history, found.historyLine,
                                   others, found.entries, found.before);
        }
        closeDataFiles(game);
    } catch (const RunFailure& failure) {
        outcome = outcomeOf(failure);
        // A line that another game's run appended after this one's keeps
        // it in the history, whole, though its sync failed.
        if (failure.site == reportSite::appendHistory &&
            failure.refusal == platform::Refusal::LineStays) {
            found.historyLineIn = true;
            found.historyLineFollowed = true;
            history.handle = -1;
        }
    } catch (const std::bad_alloc&) {
        // Unwinding has given back what the run held, and the game is as a
        // failure at that step leaves it.
        outcome = outcomeOf(RunFailure{platform::code::OutOfMemory, runSite::memory});
    }
    if (outcome.status != 0) {
        // A history this run made goes again, so that a failed run leaves
        // no file changed.
        if (history.handle != -1) {
            host.withdrawHistory(history.handle);
        }
        if (putBack && player != -1 && !found.playersBefore.empty()) {
            // A break meanwhile writes them back whole.
            found.playersPutBack =
                putBackPlayers(host, player, found.playersBefore) ? PutBack::Done : PutBack::Failed;
            host.forgetForBreak();
        }
    }
    if (details != nullptr) {
        *details = std::move(found);
    }
    return outcome;
}

} // namespace qm
