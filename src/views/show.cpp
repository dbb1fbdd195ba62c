#include "views/show.h"

#include "platform/visible_text.h"

#include "platform/line_end.h"
#include "platform/process.h"
#include "ranking/ranking.h"
#include "report/cp437.h"
#include "run/failure_words.h"
#include "run/game_at_rest.h"
#include "views/dry_run.h"
#include "views/view_output.h"

#include <algorithm>
#include <charconv>

namespace qm {

namespace {

// The failure message where the real run prints it, and in words beside the
// progress lines; with --json, one document that holds both.
int reportOutcome(const RunOutcome& outcome, const char* view, const Invocation& invocation) {
    const auto words = failureWords(outcome, invocation.pages, invocation.board);
    // Memory that ran out is the view's own, wherever it ran out: it holds
    // copies of the files, which the run does not, so it foretells nothing
    // of the run, and a dry run cannot tell.
    const bool ownMemory = outcome.status == platform::code::OutOfMemory;
    const bool foreseen = !ownMemory;
    const bool cannotTell = ownMemory && std::string_view(view) == "--dry-run";
    const std::string speaker = std::string("qmrank ") + view;
    if (invocation.json) {
        RunOutcome told = outcome;
        std::string sentence = words ? failureSentence(*words, foreseen) : std::string();
        if (cannotTell) {
            told.status = ExitCannotTell;
            if (!sentence.empty()) {
                sentence += ' ';
            }
            sentence += memoryCannotTellText(true);
            sentence += '.';
        }
        platform::writeStandardOutput(platform::withLineEnds(failureJson(told, sentence)));
    } else {
        platform::writeStandardOutput(outcome.message);
    }
    if (words) {
        platform::writeStandardError(failureLines(*words, speaker, foreseen));
    }
    if (cannotTell) {
        platform::writeStandardError(
            platform::withLineEnds(speaker + ": " + memoryCannotTellText(false) + ".\n"));
        return ExitCannotTell;
    }
    return outcome.status;
}

int reportFailure(const DryRun& run, const char* view, const Invocation& invocation) {
    platform::writeStandardError(
        warningLines(run.picture.weightWarnings, std::string("qmrank ") + view));
    return reportOutcome(run.outcome, view, invocation);
}

// The summary line goes beside the progress lines; failing to write it is
// no failure, as for them.
void summarise(const DryRun& run, const PageRequest& pages, const BoardRequest& board) {
    const bool paged = anyPage(pages);
    const bool pictured = !board.picture.empty();
    const std::string written = paged && pictured ? " but the pages and the picture asked for"
                                : paged           ? " but the pages asked for"
                                : pictured        ? " but the picture asked for"
                                                  : "";
    platform::writeStandardError(platform::withLineEnds(
        "Dry run: " + std::to_string(run.changedRecords) +
        " player records would change; nothing was written" + written + ".\n"));
}

// The line the real run would append to its history, beside the progress
// lines; the history itself is not touched.
void showHistoryLine(const DryRun& run) {
    if (!run.historyLine.empty()) {
        platform::writeStandardError("History line that would be appended:\n" + run.historyLine);
    }
    if (!run.board.site.empty() && run.outcome.status == 0) {
        std::string told = "Site that would be built in " + run.board.site + ": " +
                           std::to_string(run.site.written.size()) + " pages written, " +
                           std::to_string(run.site.kept.size()) + " kept as they are\n";
        for (const auto& page : run.site.written) {
            told += "  " + page + "\n";
        }
        for (const auto& build : run.site.removed) {
            told += "Build left beside it long ago that would be removed: " + build + "\n";
        }
        platform::writeStandardError(platform::withLineEnds(told));
    }
}

int finish(bool written, std::string_view what) {
    if (written) {
        return ExitSuccess;
    }
    platform::writeStandardError(platform::withLineEnds(outputFailedText(what)));
    return ExitOutputFailed;
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether a locale's character set is UTF-8 ("C.UTF-8", "en_GB.utf8",
// "de_DE.UTF-8@euro").
bool namesUtf8(std::string_view locale) {
    const std::size_t dot = locale.find('.');
    if (dot == std::string_view::npos) {
        return false;
    }
    std::string set;
    for (const char c : locale.substr(dot + 1, locale.find('@') - dot - 1)) {
        if (c != '-') {
            set += lower(c);
        }
    }
    return set == "utf8";
}

bool containsIgnoringCase(std::string_view text, std::string_view part) {
    return std::search(text.begin(), text.end(), part.begin(), part.end(),
                       [](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

// The players asked for: a number from 2 to 80, or every ship whose name
// holds the text; none asked for is all. The text is matched against the
// name as it is shown, its glyphs in UTF-8 (what a sysop types or pastes),
// never its stored CP437 bytes. A word that names nobody is an
// error, so a typo is not taken for "nothing to say".
std::optional<std::vector<PlayerStory>> chosen(const std::vector<PlayerStory>& all,
                                               const Invocation& invocation) {
    const auto& words = invocation.players;
    if (words.empty()) {
        std::vector<PlayerStory> existing; // --all: the empty slots too
        std::copy_if(all.begin(), all.end(), std::back_inserter(existing),
                     [&](const PlayerStory& s) { return invocation.all || !s.empty; });
        return existing;
    }
    std::vector<bool> wanted(all.size(), false);
    for (const auto& word : words) {
        std::int32_t number = 0;
        const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), number);
        const bool isNumber = error == std::errc() && end == word.data() + word.size();
        bool found = false;
        for (std::size_t i = 0; i < all.size(); ++i) {
            if (isNumber ? all[i].player == number
                         : containsIgnoringCase(utf8FromCp437(all[i].name), word)) {
                wanted[i] = found = true;
            }
        }
        if (!found) {
            platform::writeStandardError(platform::withLineEnds(
                "qmrank: no player " +
                std::string(isNumber ? "numbered " : "whose ship name holds ") + "'" +
                platform::shownArgument(word) + "' (players are " +
                std::to_string(FirstRankedPlayer) + " to " + std::to_string(LastRankedPlayer) +
                ")\n"));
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
    constexpr std::string_view speaker = "qmrank --dry-run";
    const DryRun run = dryRun(disk, true, invocation.pages, {invocation.wait, speaker},
                              InUse::Refuse, invocation.board);
    if (run.outcome.status != 0) {
        return reportFailure(run, "--dry-run", invocation);
    }
    showHistoryLine(run);
    // What could not be known is said, and the status says it too: the dry
    // run does not claim that the run would go through.
    const bool cannotTell = !run.cannotTell.empty();
    const int status = cannotTell ? ExitCannotTell : run.outcome.status;
    const std::string shown =
        invocation.json
            ? platform::withLineEnds(dryRunJson({status, run.outcome.message, run.changedRecords,
                                                 run.picture.list, run.before, run.cannotTell}))
        : invocation.ansi ? run.ansi
                          : run.text;
    // The reports are CP437 bytes, as the run writes them, into a file or a
    // pipe; a terminal is shown their glyphs when it takes UTF-8 (a Windows
    // console takes characters), and never a name's control bytes. The
    // JSON is UTF-8.
    const auto kind = platform::standardOutputKind();
    const bool terminal = !invocation.json && kind.terminal;
    const bool glyphs = kind.console || namesUtf8(kind.locale);
    const bool written =
        invocation.json ? platform::writeStandardOutputText(shown)
        : terminal && glyphs
            ? platform::writeStandardOutputText(terminalText(run.bulletin, invocation.ansi, true))
        : terminal
            ? platform::writeStandardOutput(terminalText(run.bulletin, invocation.ansi, false))
            : platform::writeStandardOutput(shown);
    platform::writeStandardError(warningLines(run.picture.weightWarnings, speaker));
    if (cannotTell) {
        platform::writeStandardError(platform::withLineEnds(
            std::string(speaker) +
            ": cannot tell whether the run would complete: " + run.cannotTell + ".\n"));
        return written ? ExitCannotTell : finish(written, "the dry run");
    }
    summarise(run, invocation.pages, invocation.board);
    return finish(written, "the dry run");
}

int showForeseenFailure(const RunOutcome& outcome, const Invocation& invocation) {
    return reportOutcome(outcome, "--dry-run", invocation);
}

int showExplanations(platform::ViewableHost& disk, const Invocation& invocation) {
    const DryRun run = dryRun(disk, false, {}, {}, InUse::Note);
    if (run.outcome.status != 0) {
        return reportFailure(run, "--explain", invocation);
    }
    if (!run.holder.empty()) {
        platform::writeStandardError(
            platform::withLineEnds("qmrank --explain: the game is in use now: " + run.holder +
                                   "; a run now would be refused (status 5 at " +
                                   locationText(runSite::gameInUse) + ").\n"));
    }
    const auto stories = chosen(explainPlayers(run.picture), invocation);
    if (!stories) {
        return ExitUsage;
    }
    const auto& weights = run.picture.weights;
    const auto& file = run.picture.weightsFile;
    return finish(platform::writeStandardOutputText(platform::withLineEnds(
                      invocation.json ? explanationJson(*stories, weights, file)
                                      : explanationText(*stories, weights, file))),
                  "the explanations");
}

} // namespace qm
