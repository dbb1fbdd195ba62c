// A game in use is refused before any file operation, or waited for; a game
// at rest is run exactly as ever. The views foretell or note it. The wait
// runs on a clock of the test's, which moves only when the wait pauses.
#include "platform/recording_host.h"
#include "run/failure_words.h"
#include "run/game_at_rest.h"
#include "run/run_sequence.h"
#include "test_world.h"
#include "views/dry_run.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

using std::chrono::milliseconds;
using GameLook = platform::MemoryHost::GameLook;

// The words come back verbatim as the reason of a failure and inside the line that says the run
// waits, so the tests compare against this one string.
const std::string Holder = "PLAYER.QM is open for writing in process 4242 (dosemu.bin)";
const platform::GameHolder Held{Holder, false, false, 4242};
// Differs from Held in its words and its process, so a test can tell which look's holder ended up
// in the refusal.
const platform::GameHolder Other{"PLAYER.QM is open for writing in process 4343 (dosemu.bin)",
                                 false, false, 4343};

// Time moves by the pauses, and by tick at each reading of the clock, as
// the looks and lines between them take time.
class TestClock final : public WaitClock {
  public:
    // With no tick a reading costs no time, and the pauses alone decide when a wait runs out.
    explicit TestClock(milliseconds tick = {}) : tick_(tick) {}
    std::vector<milliseconds> pauses;

    std::chrono::steady_clock::time_point now() override {
        // The reading is the time before the tick is added: with a tick of 100 ms and no pause
        // between, the first two readings are 0 and 100 ms.
        const auto read = time_;
        time_ += tick_;
        return read;
    }
    // Nothing sleeps here. The length is noted for the test and added to the time, so waits of
    // seconds are over at once and come out the same in each run.
    void pause(milliseconds time) override {
        pauses.push_back(time);
        time_ += time;
    }

  private:
    std::chrono::steady_clock::time_point time_{};
    milliseconds tick_;
};

// The look that starts a wait, or the single look of a run without one: it asks for the holder's
// name and passes no earlier holder.
const GameLook Named{true, std::nullopt};
// The look when the wait runs out: the name is asked for again, as the holder may have changed
// since the look before.
GameLook namedAgain(const platform::GameHolder& before) {
    return {true, before};
}
// A look in the middle of a wait: false, because only the answer whether the game is still held is
// wanted.
GameLook stillInUse(const platform::GameHolder& before) {
    return {false, before};
}

class GameAtRest : public ::testing::Test {
  protected:
    // Tests that need a second host install this same world there, so that the files of both can
    // be compared byte for byte.
    test::TestWorld world = test::smallWorld();
    platform::MemoryHost memory;

    void SetUp() override { world.install(memory); }
};

TEST_F(GameAtRest, AGameInUseIsRefusedBeforeAnyFileOperation) {
    memory.holders = {Held};
    // A copy, taken before the run, so that the comparison at the end shows that no file was
    // changed, added or removed.
    const auto before = memory.files;
    platform::RecordingHost recorder(memory);
    const RunOutcome outcome = runQmrank(recorder);
    EXPECT_EQ(outcome.status, 5);
    EXPECT_EQ(outcome.message, "Runtime error 005 at 0001:0009.\r\n");
    EXPECT_TRUE(recorder.log.empty()) << "a file operation on a game in use";
    EXPECT_TRUE(recorder.console.empty());
    const auto words = failureWords(outcome);
    ASSERT_TRUE(words);
    EXPECT_EQ(words->step,
              "because the game is in use by another program, before writing anything");
    EXPECT_EQ(words->reason, Holder);
    EXPECT_EQ(words->advice, "run qmrank when no caller is in the game, or with --wait SECONDS");
    EXPECT_EQ(memory.files, before);
    // No wait was given, so one look decides.
    EXPECT_EQ(memory.looks, std::vector<GameLook>{Named});
}

struct WaitCase {
    const char* what;
    unsigned seconds;
    // Each look takes the next entry, and once they are used up the game counts as free: three
    // entries mean that the fourth look finds it at rest.
    std::deque<platform::GameHolder> holders; // what the looks find in turn
    milliseconds tick;                        // the time each reading of the clock takes
    std::vector<milliseconds> pauses;
    // One more than the pauses in each case, since the first look comes before any pause and each
    // pause is followed by a look.
    std::vector<GameLook> looks;
    // Still in use when the wait ran out: the words of the holder then.
    std::optional<std::string> refused;
};

// The holder is named when the wait starts and, still in use, when it runs
// out; the looks between only ask whether the game is still in use.
TEST_F(GameAtRest, AWaitNamesTheHolderAtItsStartAndEndAndOnlyAsksBetween) {
    const milliseconds half{500};
    // Far more entries than a wait here has looks (three seconds take seven), so the game cannot
    // come free by running out of holders.
    const std::deque<platform::GameHolder> always(1000, Held);
    // Pauses are half a second, cut short at the end of the wait. In the first case the fourth
    // look comes after 1.5 of 3 seconds and finds the game free, so the rest of the wait is not
    // used. Where readings take 100 ms each, they use up part of the second, and the last pause
    // shrinks from 500 to 200 ms. The lengths of 1 and 3 seconds cover both the singular and the
    // plural in the words.
    const WaitCase cases[] = {
        {"let go after three looks",
         3,
         {Held, Held, Held},
         {},
         {half, half, half},
         {Named, stillInUse(Held), stillInUse(Held), stillInUse(Held)},
         std::nullopt},
        {"let go before the last look",
         1,
         {Held, Held},
         {},
         {half, half},
         {Named, stillInUse(Held), namedAgain(Held)},
         std::nullopt},
        {"held throughout",
         1,
         always,
         {},
         {half, half},
         {Named, stillInUse(Held), namedAgain(Held)},
         Holder + ", still after 1 second of waiting"},
        {"held by another at the end",
         1,
         {Held, Held, Other},
         {},
         {half, half},
         {Named, stillInUse(Held), namedAgain(Held)},
         Other.words + ", still after 1 second of waiting"},
        {"looks that take time: the last pause ends with the wait",
         1,
         always,
         milliseconds{100},
         {half, milliseconds{200}},
         {Named, stillInUse(Held), namedAgain(Held)},
         Holder + ", still after 1 second of waiting"},
        {"three seconds held",
         3,
         always,
         {},
         std::vector<milliseconds>(6, half),
         {Named, stillInUse(Held), stillInUse(Held), stillInUse(Held), stillInUse(Held),
          stillInUse(Held), namedAgain(Held)},
         Holder + ", still after 3 seconds of waiting"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A run that goes through changes the files and a look uses up holders, so each case
        // starts with a host, a clock and a recorder of its own.
        platform::MemoryHost host;
        world.install(host);
        host.holders = c.holders;
        TestClock clock(c.tick);
        platform::RecordingHost recorder(host);
        const RunOutcome outcome =
            runQmrank(recorder, nullptr, {}, GameWait{c.seconds, "qmrank", &clock});
        EXPECT_EQ(clock.pauses, c.pauses);
        EXPECT_EQ(host.looks, c.looks);
        const std::string seconds =
            std::to_string(c.seconds) + (c.seconds == 1 ? " second" : " seconds");
        ASSERT_FALSE(recorder.console.empty());
        // Holder even where Other has the game at the end: this line is made from the first look,
        // before any pause.
        EXPECT_EQ(recorder.console[0], "qmrank: " + Holder +
                                           ": the game is in use; waiting up to " + seconds +
                                           " for it to be free");
        // Let go in time: the run succeeds, and a second line follows the first to say so before
        // the run's own lines.
        if (!c.refused) {
            EXPECT_EQ(outcome.status, 0);
            ASSERT_GE(recorder.console.size(), 2u);
            EXPECT_EQ(recorder.console[1], "qmrank: the game is no longer in use; the run goes on");
            continue;
        }
        EXPECT_EQ(outcome.status, 5);
        EXPECT_EQ(outcome.message, "Runtime error 005 at 0001:0009.\r\n");
        EXPECT_TRUE(recorder.log.empty());
        // The refusal itself is not printed here; it is carried by the outcome.
        EXPECT_EQ(recorder.console.size(), 1u) << "the line that it waits";
        ASSERT_TRUE(outcome.failure);
        // The time waited is already part of the holder's words, and failureWords passes them on
        // unchanged as the reason.
        EXPECT_EQ(outcome.failure->holder.words, *c.refused);
        const auto words = failureWords(outcome);
        ASSERT_TRUE(words);
        EXPECT_EQ(words->reason, *c.refused);
        EXPECT_EQ(words->advice,
                  "run qmrank when no caller is in the game, or with a longer --wait");
    }
}

// --wait 0 looks once, as no --wait does, but the sysop gave it: the words
// ask for a longer wait, not for the option.
TEST_F(GameAtRest, AWaitOfNoSecondsAsksForALongerOne) {
    memory.holders = {Held};
    // The single entry also shows that there is one look: a second would find the game free and
    // the run would succeed. The words carry no time waited.
    const RunOutcome outcome = runQmrank(memory, nullptr, {}, GameWait{0u});
    EXPECT_EQ(outcome.status, 5);
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.failure->holder.words, Holder);
    const auto words = failureWords(outcome);
    ASSERT_TRUE(words);
    EXPECT_EQ(words->advice, "run qmrank when no caller is in the game, or with a longer --wait");
}

TEST_F(GameAtRest, AWaitThatEndsWithTheGameFreeRunsOperationForOperationAsEver) {
    // The reference: the same world, run with no holder and no wait.
    platform::MemoryHost atRest;
    world.install(atRest);
    platform::RecordingHost plain(atRest);
    ASSERT_EQ(runQmrank(plain).status, 0);

    memory.holders = {Held, Held, Held};
    TestClock clock;
    platform::RecordingHost recorder(memory);
    EXPECT_EQ(runQmrank(recorder, nullptr, {}, GameWait{3u, "qmrank", &clock}).status, 0);
    // Must stop the test if it fails, since the next check skips the two lines of the wait and
    // would otherwise start past the end.
    ASSERT_GE(recorder.console.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(recorder.console.begin() + 2, recorder.console.end()),
              plain.console);
    // Equal lengths are asserted first, so that the loop can index both logs.
    ASSERT_EQ(recorder.log.size(), plain.log.size());
    for (std::size_t i = 0; i < plain.log.size(); ++i) {
        EXPECT_EQ(recorder.log[i].kind, plain.log[i].kind) << i;
        EXPECT_EQ(recorder.log[i].file, plain.log[i].file) << i;
        EXPECT_EQ(recorder.log[i].offset, plain.log[i].offset) << i;
        EXPECT_EQ(recorder.log[i].data, plain.log[i].data) << i;
    }
    EXPECT_EQ(memory.files, atRest.files);
}

// A descriptor this qmrank was started with holds the game: no wait sets it
// free, and the words say it is not another program.
TEST_F(GameAtRest, AGameHeldByThisQmrankItselfIsRefusedWithoutWaiting) {
    const std::string own = "PLAYER.QM is open for writing in this qmrank (process 7), through "
                            "a descriptor it was started with";
    // The first flag is true here and false in Held. The many entries would let a wait go on to
    // its end, so a pause made by mistake would show.
    memory.holders.assign(1000, {own, true, false, 7});
    TestClock clock;
    platform::RecordingHost recorder(memory);
    const RunOutcome outcome = runQmrank(recorder, nullptr, {}, GameWait{3u, "qmrank", &clock});
    EXPECT_EQ(outcome.status, 5);
    EXPECT_EQ(outcome.message, "Runtime error 005 at 0001:0009.\r\n");
    EXPECT_TRUE(clock.pauses.empty());
    // Refused at the first look, although three seconds were allowed.
    EXPECT_EQ(memory.looks, std::vector<GameLook>{Named});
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
    memory.holders = {Held};
    const DryRun dry = dryRun(memory, false);
    EXPECT_EQ(dry.outcome.status, 5);
    EXPECT_EQ(dry.outcome.message, "Runtime error 005 at 0001:0009.\r\n");
    ASSERT_TRUE(dry.outcome.failure);
    EXPECT_EQ(dry.outcome.failure->holder.words, Holder);
    const auto words = failureWords(dry.outcome);
    ASSERT_TRUE(words);
    EXPECT_EQ(words->reason, Holder);

    // Filled again, because the look of the first dry run used up the entry.
    memory.holders = {Held};
    // With Note the holder is reported beside a successful outcome, not as its failure, and the
    // changed records show that the ranking was still worked out.
    const DryRun noted = dryRun(memory, false, {}, {}, InUse::Note);
    EXPECT_EQ(noted.outcome.status, 0);
    EXPECT_EQ(noted.holder, Holder);
    EXPECT_GT(noted.changedRecords, 0u);
}

// A dry run waits as the run does, on the disk's looks.
TEST_F(GameAtRest, TheDryRunWaitsAsTheRunDoes) {
    memory.holders.assign(1000, Held);
    TestClock clock;
    const DryRun dry = dryRun(memory, false, {}, GameWait{1u, "qmrank --dry-run", &clock});
    EXPECT_EQ(dry.outcome.status, 5);
    ASSERT_TRUE(dry.outcome.failure);
    EXPECT_EQ(dry.outcome.failure->holder.words, Holder + ", still after 1 second of waiting");
    // The same pauses and looks as for a run held throughout one second: named at 0, asked at 500
    // ms, named again at 1000 ms.
    EXPECT_EQ(clock.pauses, (std::vector<milliseconds>{milliseconds{500}, milliseconds{500}}));
    EXPECT_EQ(memory.looks, (std::vector<GameLook>{Named, stillInUse(Held), namedAgain(Held)}));
}

} // namespace
} // namespace qm
