// The view host runs the real run on a copy: nothing reaches the disk it
// reads, a file that cannot be opened for writing fails as the real open
// would, and a read error on the disk comes at the run's first read.
#include "run/run_sequence.h"
#include "test_world.h"
#include "views/view_host.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

// Larger than any data file of the test worlds.
constexpr std::size_t WholeGame = 1 << 20;

TEST(ViewHost, TheRunChangesTheCopyAndNeverTheDisk) {
    platform::MemoryHost disk, real;
    test::smallWorld().install(disk);
    test::smallWorld().install(real);
    const auto before = disk.files;
    ViewHost view(disk, false, WholeGame);
    ASSERT_EQ(runQmrank(view).status, 0);
    EXPECT_EQ(disk.files, before);
    ASSERT_EQ(runQmrank(real).status, 0);
    real.files.erase("warcond.dat"); // read from the disk as it is, never copied
    EXPECT_EQ(view.copy().files, real.files);
    EXPECT_EQ(view.original().at("PLAYER.QM"), before.at("PLAYER.QM"));
    EXPECT_EQ(disk.openCount(), 0u) << "a file of the disk was left open";
}

TEST(ViewHost, ReadsADataFileOnlyAsFarAsItsCallerSays) {
    platform::MemoryHost disk;
    test::smallWorld().install(disk);
    disk.files["SECTOR.QM"].resize(1500 * 202, 7); // sectors past the last one a run reads
    ViewHost view(disk, false, 1001 * 202);
    ASSERT_EQ(runQmrank(view).status, 0);
    EXPECT_EQ(view.original().at("SECTOR.QM").size(), 1001u * 202u);
    EXPECT_EQ(view.original().at("PLAYER.QM"), disk.files.at("PLAYER.QM"));
}

// A real run at work holds the lock: the view reads none of the game, so
// it never sees the run half done.
TEST(ViewHost, ReadsNothingBeforeItHoldsTheLock) {
    platform::MemoryHost disk;
    test::smallWorld().install(disk);
    disk.lockedElsewhere.insert("PLAYER.QM");
    ViewHost view(disk, false, WholeGame);
    EXPECT_EQ(runQmrank(view).message, "Runtime error 005 at 0001:0007.\r\n");
    EXPECT_TRUE(view.original().empty());
    EXPECT_TRUE(view.copy().files.empty());
}

TEST(ViewHost, FailsWhereTheRealRunWould) {
    const struct {
        const char* what;
        std::function<void(platform::MemoryHost&)> adjust;
        const char* message;
    } cases[] = {
        {"read-only sector file", [](auto& m) { m.readOnlyFiles.insert("SECTOR.QM"); },
         "Runtime error 005 at 0001:0002.\r\n"},
        {"read-only report", [](auto& m) { m.readOnlyFiles.insert("rankings.txt"); },
         "Runtime error 005 at 0005:0002.\r\n"},
        {"another run at work", [](auto& m) { m.lockedElsewhere.insert("PLAYER.QM"); },
         "Runtime error 005 at 0001:0007.\r\n"},
        {"unreadable player file", [](auto& m) { m.readErrors["PLAYER.QM"] = 162; },
         "Runtime error 162 at 0004:0002.\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        platform::MemoryHost disk, real;
        test::smallWorld().install(disk);
        test::smallWorld().install(real);
        c.adjust(disk);
        c.adjust(real);
        const auto before = disk.files;
        ViewHost view(disk, false, WholeGame);
        const RunOutcome viewed = runQmrank(view);
        EXPECT_EQ(viewed.message, c.message);
        EXPECT_EQ(runQmrank(real).message, c.message);
        EXPECT_EQ(disk.files, before);
    }
}

} // namespace
} // namespace qm
