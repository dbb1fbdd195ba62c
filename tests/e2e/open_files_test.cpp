// A limit of open files (ulimit -n) is met before the game changes: the
// files a run needs open at once are counted then, and a dry run counts the
// same, so that under any limit it answers as the real run ends.
#include "program.h"
#include "report/picture.h"
#include "test_world.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qm {
namespace {

// Runs each choice of output files under each limit twice, for real and dry, in two fresh copies
// of the game, and compares the exit statuses. A failed real run must also leave its game byte for
// byte as it was.
TEST(OpenFiles, UnderEachLimitTheDryRunAgreesAndTheRunNeverStopsOnceTheGameChanged) {
#ifdef QMRANK_SANITIZED_PROGRAM
    GTEST_SKIP() << "the sanitizer runtime needs descriptors of its own (a pipe for each check "
                    "of a dynamic type), so the normal build tests a limit of a few descriptors";
#endif
    const std::vector<std::vector<std::string>> options = {
        {"--history", "h.jsonl"}, {"--png", "b.png"}, {"--html", "p.html"}};
    // Each bit of asked turns on one entry of options: 5 is binary 101, so it gives --quiet
    // --history h.jsonl --html p.html.
    for (unsigned asked = 0; asked < 8; ++asked) {
        std::vector<std::string> arguments = {"--quiet"};
        for (std::size_t n = 0; n < options.size(); ++n) {
            if ((asked & (1u << n)) != 0) {
                arguments.insert(arguments.end(), options[n].begin(), options[n].end());
            }
        }
        // Bit 1 is --png, so a build without pictures still tries 0, 1, 4 and 5.
        if ((asked & 2u) != 0 && !picturesBuilt()) {
            continue;
        }
        bool refused = false, completed = false;
        // The range must reach both sides of what each choice needs, or the check after the loop
        // fails.
        for (std::uint64_t limit = 4; limit <= 12; ++limit) {
            std::string what;
            for (const auto& argument : arguments) {
                what += argument + " ";
            }
            SCOPED_TRACE(what + "under a limit of " + std::to_string(limit) + " open files");
            // The real run may change its game, so the dry run needs an untouched one.
            test::TempDir real, viewed;
            world::demoWorld().writeTo(real.path());
            world::demoWorld().writeTo(viewed.path());
            const auto before = test::snapshot(real.path());
            auto run = test::withArguments(arguments);
            run.openFileLimit = limit;
            const auto ran = test::runQmrankIn(real.path(), run);
            // The same run is reused, so both have the same limit and options.
            run.arguments.insert(run.arguments.begin(), "--dry-run");
            const auto dry = test::runQmrankIn(viewed.path(), run);
            EXPECT_EQ(dry.status, ran.status) << dry.err << ran.err;
            if (ran.status != 0) {
                EXPECT_EQ(ran.status, 4) << ran.out << ran.err;
                EXPECT_EQ(dry.out, ran.out);
                EXPECT_TRUE(test::snapshot(real.path()) == before)
                    << "the run stopped after it changed the game: " << ran.out;
            }
            (ran.status == 0 ? completed : refused) = true;
        }
        // Without this, a range in which all runs ended alike would pass unnoticed.
        EXPECT_TRUE(refused && completed) << "no limit refused, or none let the run complete";
    }
}

} // namespace
} // namespace qm
