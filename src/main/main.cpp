// The program entry: it picks what the arguments ask for and prints the
// real run's failure message, built by runQmrank, and its words (the views
// print theirs from the dry run's outcome); each mode's result is the exit
// status.
#include "platform/line_end.h"
#include "platform/process.h"
#include "platform/same_file.h"
#include "run/arguments.h"
#include "run/failure_words.h"
#include "run/run_sequence.h"
#include "views/show.h"
#include "views/view_output.h"

#include <new>
#ifdef QMRANK_LEAGUE
#include "league/sender.h"
#include "run/history.h"
#endif

namespace {

// An answer on standard output; 74, with a line that says so, when it
// cannot be written.
int answer(const std::string& text, std::string_view what) {
    using namespace qm;
    if (platform::writeStandardOutput(platform::withLineEnds(text))) {
        return ExitSuccess;
    }
    platform::writeStandardError(platform::withLineEnds(outputFailedText(what)));
    return ExitOutputFailed;
}

// What a failed allocation that no mode caught says, made while memory is
// there, by the speaker of the mode; a view asked for JSON gets its failure
// as the one document it reads, and a dry run, whose own memory ran out,
// cannot tell what the run would do (75).
void prepareMemoryWords(const std::string& speaker, bool json = false, bool dryRun = false) {
    using namespace qm;
    RunOutcome outcome = outcomeOf(RunFailure{platform::code::OutOfMemory, runSite::memory});
    const auto words = failureWords(outcome);
    std::string lines = words ? failureLines(*words, speaker, false) : std::string();
    std::string sentence = words ? failureSentence(*words, false) : std::string();
    if (dryRun) {
        outcome.status = ExitCannotTell;
        lines += platform::withLineEnds(speaker + ": " + memoryCannotTellText(false) + ".\n");
        sentence += ' ';
        sentence += memoryCannotTellText(true);
        sentence += '.';
    }
    platform::setOutOfMemoryWords(json ? platform::withLineEnds(failureJson(outcome, sentence))
                                       : outcome.message,
                                  lines, static_cast<std::uint8_t>(outcome.status));
}

#ifdef QMRANK_LEAGUE
// A failure of the league's packet, said as every failure of the run is:
// the message on standard output, the words on standard error; its status.
int sayFailure(const qm::RunOutcome& outcome) {
    using namespace qm;
    platform::writeStandardOutput(outcome.message);
    if (const auto words = failureWords(outcome)) {
        platform::writeStandardError(failureLines(*words, "qmrank", false));
    }
    return outcome.status;
}

// The league's key and outbound box, read and looked at before the game is
// opened: a run that could not send its packet never changes the game. A
// refusal is said as any failure of the run is, or foretold by the dry run.
std::optional<qm::league::Sender> leagueSender(const qm::Invocation& invocation,
                                               std::optional<int>& refused) {
    using namespace qm;
    if (invocation.leaguePacket.empty()) {
        return std::nullopt;
    }
    RunFailure failure;
    auto sender = league::prepareSender(invocation.leaguePacket, invocation.leagueKey, failure);
    if (sender) {
        return sender;
    }
    const RunOutcome outcome = outcomeOf(failure);
    refused = invocation.mode == Mode::DryRun ? showForeseenFailure(outcome, invocation)
                                              : sayFailure(outcome);
    return std::nullopt;
}
#endif

int runProgram(int argc, char** argv) {
    using namespace qm;
    // Before anything else, so that a break and a closed standard stream are
    // handled from the first moment of the run.
    if (const std::uint8_t code = platform::prepareProcess(); code != 0) {
        const RunOutcome outcome = outcomeOf(RunFailure{code, runSite::standardStreams});
        platform::writeStandardOutput(outcome.message);
        if (const auto words = failureWords(outcome)) {
            platform::writeStandardError(failureLines(*words, "qmrank", false));
        }
        return code;
    }
    const std::vector<std::string> arguments = platform::commandArguments(argc, argv);
    std::vector<const char*> given;
    for (const auto& argument : arguments) {
        given.push_back(argument.c_str());
    }
    prepareMemoryWords("qmrank");
    const Invocation invocation = readInvocation(given, platform::nameOneFile);
    if (invocation.quiet) {
        platform::leaveOutProgress();
    }
#ifdef QMRANK_LEAGUE
    std::optional<int> leagueRefused;
    const auto sender = invocation.mode == Mode::Run || invocation.mode == Mode::DryRun
                            ? leagueSender(invocation, leagueRefused)
                            : std::nullopt;
    if (leagueRefused) {
        return *leagueRefused;
    }
    if (sender && invocation.mode == Mode::DryRun) {
        const int status = showDryRun(platform::systemHost(), invocation);
        if (status == ExitSuccess) {
            const auto packet = league::boardPacket(*sender, {}, utcNow());
            platform::writeStandardError(
                platform::withLineEnds("qmrank --dry-run: the run would write the league packet " +
                                       league::packetName(packet) + " into " + sender->dir +
                                       " (round " + std::to_string(packet.round) + ", sequence " +
                                       std::to_string(packet.sequence) + ")\n"));
        }
        return status;
    }
#endif
    switch (invocation.mode) {
    case Mode::Help:
        return answer(usageText(), "the help");
    case Mode::Version:
        return answer(versionText(), "the version");
    case Mode::Misuse:
        platform::writeStandardError(platform::withLineEnds(misuseText(invocation)));
        return ExitUsage;
    case Mode::DryRun:
        prepareMemoryWords("qmrank --dry-run", invocation.json, true);
        return showDryRun(platform::systemHost(), invocation);
    case Mode::Explain:
        prepareMemoryWords("qmrank --explain", invocation.json);
        return showExplanations(platform::systemHost(), invocation);
    case Mode::Run:
        break;
    }
    // A break that comes once the history's line is in must say so: the
    // run had completed, and a second run would append the night twice.
    if (!invocation.board.history.empty()) {
        platform::setCompletedRunWords(completedBreakLines(invocation.board));
    }
    RunDetails details;
    const RunOutcome outcome = runQmrank(platform::systemHost(), &details, invocation.pages,
                                         GameWait{invocation.wait}, invocation.board);
    platform::writeStandardOutput(outcome.message);
    platform::writeStandardError(warningLines(details.weightWarnings, "qmrank"));
    if (const auto words = failureWords(outcome, invocation.pages, invocation.board)) {
        platform::writeStandardError(failureLines(*words, "qmrank", false));
    }
    if (details.playersPutBack == PutBack::Failed) {
        platform::writeStandardError(notPutBackLines());
    }
    if (outcome.status != 0 && details.historyLineIn) {
        platform::writeStandardError(
            lineInLines(invocation.board, details.historyTime, details.historyLineFollowed));
    } else if (outcome.status != 0 && details.valuesStay) {
        platform::writeStandardError(valuesStayLines());
    }
#ifdef QMRANK_LEAGUE
    // Only after a complete run: a failed one sends no board.
    if (sender && outcome.status == ExitSuccess) {
        const auto packet = league::boardPacket(*sender, details.entries, utcNow());
        if (const auto failed = league::sendPacket(*sender, packet)) {
            return sayFailure(outcomeOf(*failed));
        }
    }
#endif
    return outcome.status;
}

} // namespace

// A failed allocation anywhere ends the program as a failure does, with the
// status, the location and the words of memory that ran out; a run catches
// its own before this, so that the history it made goes again.
int main(int argc, char** argv) {
    try {
        return runProgram(argc, argv);
    } catch (const std::bad_alloc&) {
        qm::platform::endOutOfMemory();
    }
}
