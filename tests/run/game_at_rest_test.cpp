// A game in use is refused before any file operation, or waited for; a game
// at rest is run exactly as ever. The views foretell or note it.
#include "platform/recording_host.h"
#include "run/failure_words.h"
#include "run/run_sequence.h"
#include "test_world.h"
#include "views/dry_run.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

// The memory host hands these words to the run as the holder. The tests expect them back unchanged
// as the failure's reason, and inside the line that says the run waits.
const std::string Holder = "PLAYER.QM is open for writing in process 4242 (dosemu.bin)";

// SetUp installs the same small world before each test, and a test then sets holder and heldLooks
// itself. heldLooks is how many looks find the game in use before it is free.
class GameAtRest : public ::testing::Test {
  protected:
    test::TestWorld world = test::smallWorld();
    platform::MemoryHost memory;

    void SetUp() override { world.install(memory); }
};

TEST_F(GameAtRest, AGameInUseIsRefusedBeforeAnyFileOperation) {
    memory.holder = {Holder};
    // One held look is enough here: without a GameWait the run refuses at its first look, so
    // pauses stays 0.
    memory.heldLooks = 1;
    const auto before = memory.files;
    platform::RecordingHost recorder(memory);
    const RunOutcome outcome = runQmrank(recorder);
    EXPECT_EQ(outcome.status, 5);
    // Other refusals share code 5, such as a read-only PLAYER.QM at 0001:0001, so only the
    // location tells that the game was in use.
    EXPECT_EQ(outcome.message, "Runtime error 005 at 0001:0009.\r\n");
    EXPECT_TRUE(recorder.log.empty()) << "a file operation on a game in use";
    EXPECT_TRUE(recorder.console.empty());
    const auto words = failureWords(outcome);
    // An assertion, not an expectation, because the lines below dereference words.
    ASSERT_TRUE(words);
    EXPECT_EQ(words->step,
              "because the game is in use by another program, before writing anything");
    EXPECT_EQ(words->reason, Holder);
    EXPECT_EQ(words->advice, "run qmrank when no caller is in the game, or with --wait SECONDS");
    EXPECT_EQ(memory.files, before);
    EXPECT_EQ(memory.pauses, 0u);
}

TEST_F(GameAtRest, AWaitLooksEveryHalfSecondAndThenRunsOperationForOperationAsEver) {
    // A second host with the same world and no holder gives the reference: its log and console are
    // what the waiting run must repeat once the game is free.
    platform::MemoryHost atRest;
    world.install(atRest);
    platform::RecordingHost plain(atRest);
    ASSERT_EQ(runQmrank(plain).status, 0);

    memory.holder = {Holder};
    // Looks one to three find the game held and each is followed by a half-second pause; the
    // fourth finds it free. That is 1.5 seconds, within the 3 allowed.
    memory.heldLooks = 3;
    platform::RecordingHost recorder(memory);
    EXPECT_EQ(runQmrank(recorder, nullptr, {}, GameWait{3u}).status, 0);
    EXPECT_EQ(memory.pauses, 3u);
    ASSERT_GE(recorder.console.size(), 2u);
    EXPECT_EQ(recorder.console[0], "qmrank: " + Holder +
                                       ": the game is in use; waiting up to 3 seconds for it to "
                                       "be free");
    EXPECT_EQ(recorder.console[1], "qmrank: the game is free; the run goes on");
    // The wait adds just the two lines checked above. Past them the console must equal the plain
    // run's, and the size assertion keeps begin() + 2 in range.
    EXPECT_EQ(std::vector<std::string>(recorder.console.begin() + 2, recorder.console.end()),
              plain.console);
    // Equal sizes are asserted first, since the loop indexes both logs by the plain run's length.
    ASSERT_EQ(recorder.log.size(), plain.log.size());
    for (std::size_t i = 0; i < plain.log.size(); ++i) {
        EXPECT_EQ(recorder.log[i].kind, plain.log[i].kind) << i;
        EXPECT_EQ(recorder.log[i].file, plain.log[i].file) << i;
        EXPECT_EQ(recorder.log[i].offset, plain.log[i].offset) << i;
        EXPECT_EQ(recorder.log[i].data, plain.log[i].data) << i;
    }
    EXPECT_EQ(memory.files, atRest.files);
}

TEST_F(GameAtRest, AWaitThatEndsWithTheGameStillInUseRefuses) {
    memory.holder = {Holder};
    // Far more held looks than a one-second wait can use, so the time limit ends the wait and not
    // a game set free.
    memory.heldLooks = 1000;
    platform::RecordingHost recorder(memory);
    const RunOutcome outcome = runQmrank(recorder, nullptr, {}, GameWait{1u});
    EXPECT_EQ(outcome.status, 5);
    EXPECT_EQ(outcome.message, "Runtime error 005 at 0001:0009.\r\n");
    EXPECT_EQ(memory.pauses, 2u); // at half a second and at a second
    EXPECT_TRUE(recorder.log.empty());
    EXPECT_EQ(recorder.console.size(), 1u) << "the line that it waits";
    // After a wait that failed, the holder's words carry the time waited as well, so they are no
    // longer equal to Holder.
    EXPECT_EQ(outcome.holder.words, Holder + ", still after 1 second of waiting");
    const auto words = failureWords(outcome);
    ASSERT_TRUE(words);
    EXPECT_EQ(words->advice, "run qmrank when no caller is in the game, or with a longer --wait");
}

// A descriptor this qmrank was started with holds the game: no wait sets it
// free, and the words say it is not another program.
TEST_F(GameAtRest, AGameHeldByThisQmrankItselfIsRefusedWithoutWaiting) {
    const std::string own = "PLAYER.QM is open for writing in this qmrank (process 7), through "
                            "a descriptor it was started with";
    // The true marks the holder as this process itself. With 1000 held looks and three seconds
    // allowed, an ordinary holder would cause pauses; none here shows that the wait is skipped.
    memory.holder = {own, true};
    memory.heldLooks = 1000;
    platform::RecordingHost recorder(memory);
    const RunOutcome outcome = runQmrank(recorder, nullptr, {}, GameWait{3u});
    EXPECT_EQ(outcome.status, 5);
    EXPECT_EQ(outcome.message, "Runtime error 005 at 0001:0009.\r\n");
    EXPECT_EQ(memory.pauses, 0u);
    EXPECT_TRUE(recorder.console.empty()) << "no line that it waits";
    EXPECT_TRUE(recorder.log.empty());
    const auto words = failureWords(outcome);
    ASSERT_TRUE(words);
    EXPECT_EQ(words->step, "because the game is in use, before writing anything");
    EXPECT_EQ(words->reason, own);
    EXPECT_EQ(words->advice,
              "start qmrank without that descriptor: no redirection onto a game file (such as "
              "3>>PLAYER.QM) in its command, and no game file left open by the program that "
              "starts it");
}

TEST_F(GameAtRest, TheDryRunForetellsTheRefusalInWordsAndTheExplanationsOnlyNoteIt) {
    memory.holder = {Holder};
    memory.heldLooks = 1;
    const DryRun dry = dryRun(memory, false);
    EXPECT_EQ(dry.outcome.status, 5);
    EXPECT_EQ(dry.outcome.message, "Runtime error 005 at 0001:0009.\r\n");
    EXPECT_EQ(dry.outcome.holder.words, Holder);
    const auto words = failureWords(dry.outcome);
    ASSERT_TRUE(words);
    EXPECT_EQ(words->reason, Holder);

    // Set again so that the second dry run also meets a game in use, whatever the first left of
    // the count.
    memory.heldLooks = 1;
    // With InUse::Note the same holder no longer stops the dry run: the status is 0, the words
    // come in noted.holder, and changedRecords above zero shows that the ranking was worked out.
    const DryRun noted = dryRun(memory, false, {}, {}, InUse::Note);
    EXPECT_EQ(noted.outcome.status, 0);
    EXPECT_EQ(noted.holder, Holder);
    EXPECT_GT(noted.changedRecords, 0u);
}

} // namespace
} // namespace qm
