#include "views/show.h"

#include "platform/process.h"
#include "views/dry_run.h"
#include "views/view_output.h"

#include <algorithm>
#include <charconv>

namespace qm {

namespace {

// The failure message where the real run prints it, and in words beside the
// progress lines.
int reportFailure(const DryRun& run, const char* view) {
    platform::writeStandardOutput(run.outcome.message);
    const std::string words = failureInWords(run);
    if (!words.empty()) {
        platform::writeStandardError(std::string("qmrank ") + view + ": " + words + ".\r\n");
    }
    return run.outcome.status;
}

// The summary line goes beside the progress lines; failing to write it is
// no failure, as for them.
void summarise(const DryRun& run, const PageRequest& pages, const BoardRequest& board) {
    const bool paged = !pages.html.empty() || !pages.utf8.empty() || !board.picture.empty();
    platform::writeStandardError("Dry run: " + std::to_string(run.changedRecords) +
                                 " player records would change; nothing was written" +
                                 (paged ? " but the pages asked for" : "") + ".\r\n");
}

// The line the real run would append to its history, beside the progress
// lines; the history itself is not touched.
void showHistoryLine(const DryRun& run) {
    if (!run.historyLine.empty()) {
        platform::writeStandardError("History line that would be appended:\n" + run.historyLine);
    }
}

int finish(bool written) {
    return written ? ExitSuccess : ExitOutputFailed;
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool containsIgnoringCase(std::string_view text, std::string_view part) {
    return std::search(text.begin(), text.end(), part.begin(), part.end(),
                       [](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

// The players asked for: a number from 2 to 80, or every ship whose name
// holds the text; none asked for is all. A word that names nobody is an
// error, so a typo is not taken for "nothing to say".
std::optional<std::vector<PlayerStory>> chosen(const std::vector<PlayerStory>& all,
                                               const std::vector<std::string>& words) {
    if (words.empty()) {
        return all;
    }
    std::vector<bool> wanted(all.size(), false);
    for (const auto& word : words) {
        std::int32_t number = 0;
        const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), number);
        const bool isNumber = error == std::errc() && end == word.data() + word.size();
        bool found = false;
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (isNumber ? all[i].player == number : containsIgnoringCase(all[i].name, word)) {
                wanted[i] = found = true;
            }
        }
        if (!found) {
            platform::writeStandardError(
                "qmrank: no player " +
                std::string(isNumber ? "numbered " : "whose ship name holds ") + "'" + word +
                "' (players are 2 to 80)\n");
            return std::nullopt;
        }
    }
    std::vector<PlayerStory> picked; // in the order of all: ranked first
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (wanted[i]) {
            picked.push_back(all[i]);
        }
    }
    return picked;
}

} // namespace

int showDryRun(platform::ViewableHost& disk, const Invocation& invocation) {
    const DryRun run = dryRun(disk, true, invocation.pages, invocation.board);
    showHistoryLine(run);
    if (invocation.json) {
        const bool written = platform::writeStandardOutput(
            dryRunJson({run.outcome.status, run.outcome.message, run.changedRecords,
                        run.picture.list, run.before}));
        if (run.outcome.status != 0) {
            platform::writeStandardError("qmrank --dry-run: " + failureInWords(run) + ".\r\n");
            return run.outcome.status;
        }
        summarise(run, invocation.pages, invocation.board);
        return finish(written);
    }
    if (run.outcome.status != 0) {
        return reportFailure(run, "--dry-run");
    }
    const bool written = platform::writeStandardOutput(invocation.ansi ? run.ansi : run.text);
    summarise(run, invocation.pages, invocation.board);
    return finish(written);
}

int showExplanations(platform::ViewableHost& disk, const Invocation& invocation) {
    const DryRun run = dryRun(disk, false);
    if (run.outcome.status != 0) {
        return reportFailure(run, "--explain");
    }
    const auto stories = chosen(explainPlayers(run.picture), invocation.players);
    if (!stories) {
        return ExitUsage;
    }
    const auto& weights = run.picture.weights;
    return finish(platform::writeStandardOutput(
        invocation.json ? explanationJson(*stories, weights) : explanationText(*stories, weights)));
}

} // namespace qm
