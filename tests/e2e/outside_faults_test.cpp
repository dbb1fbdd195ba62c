// Faults from outside the process: files missing, unwritable, replaced by a
// directory, a FIFO or a full device, and a break from the keyboard. Each
// stops the run with its code and location and leaves what had been written.
#include "program.h"
#include "test_world.h"

#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace qm {
namespace {

test::TestWorld smallWorld() {
    test::TestWorld world;
    world.rankedPlayer(2, 10);
    world.rankedPlayer(3, 20);
    world.postFighters(5, 2, 1);
    return world;
}

struct Replaced {
    const char* name;
    enum { Missing, Directory, Fifo, FullDevice } with;
    int status;
    const char* message;
};

// Every row is a bad game directory and what the run must say about it.
const Replaced Cases[] = {
    {"PLAYER.QM", Replaced::Missing, 2, "Runtime error 002 at 0001:0001.\r\n"},
    {"SECTOR.QM", Replaced::Missing, 2, "Runtime error 002 at 0001:0002.\r\n"},
    {"PORT.QM", Replaced::Missing, 2, "Runtime error 002 at 0001:0003.\r\n"},
    {"warcond.dat", Replaced::Missing, 2, "Runtime error 002 at 0003:0001.\r\n"},
    {"PLAYER.QM", Replaced::Directory, 5, "Runtime error 005 at 0001:0001.\r\n"},
    {"SECTOR.QM", Replaced::Directory, 5, "Runtime error 005 at 0001:0002.\r\n"},
    {"PORT.QM", Replaced::Directory, 5, "Runtime error 005 at 0001:0003.\r\n"},
    {"warcond.dat", Replaced::Directory, 5, "Runtime error 005 at 0003:0002.\r\n"},
    {"rankings.ans", Replaced::Directory, 5, "Runtime error 005 at 0005:0001.\r\n"},
    {"rankings.txt", Replaced::Directory, 5, "Runtime error 005 at 0005:0002.\r\n"},
    {"PLAYER.QM", Replaced::Fifo, 162, "Runtime error 162 at 0004:0002.\r\n"},
    {"SECTOR.QM", Replaced::Fifo, 162, "Runtime error 162 at 0004:0001.\r\n"},
    {"PORT.QM", Replaced::Fifo, 0, ""},     // never read or written
    {"warcond.dat", Replaced::Fifo, 0, ""}, // no writer: an empty file, weights 0
    {"rankings.ans", Replaced::Fifo, 152, "Runtime error 152 at 0005:0001.\r\n"},
    {"rankings.txt", Replaced::Fifo, 152, "Runtime error 152 at 0005:0002.\r\n"},
    {"rankings.ans", Replaced::FullDevice, 101, "Runtime error 101 at 0005:0004.\r\n"},
    {"rankings.txt", Replaced::FullDevice, 101, "Runtime error 101 at 0005:0006.\r\n"},
};

TEST(OutsideFaults, EachBadFileStopsTheRunWithItsCodeAndLocation) {
    for (const auto& c : Cases) {
        SCOPED_TRACE(std::string(c.name) + " replaced, kind " + std::to_string(c.with));
        test::TempDir dir;
        smallWorld().writeTo(dir.path());
        const auto path = dir / c.name;
        std::filesystem::remove(path);
        switch (c.with) {
        case Replaced::Missing:
            break;
        case Replaced::Directory:
            std::filesystem::create_directory(path);
            break;
        case Replaced::Fifo:
            ASSERT_EQ(::mkfifo(path.c_str(), 0666), 0);
            break;
        case Replaced::FullDevice:
            std::filesystem::create_symlink("/dev/full", path);
            break;
        }
        const auto result = test::runQmrankIn(dir.path());
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, c.message);
    }
}

TEST(OutsideFaults, AFullDeviceForTheReportsComesAfterThePlayerFileIsComplete) {
    test::TempDir complete;
    smallWorld().writeTo(complete.path());
    ASSERT_EQ(test::runQmrankIn(complete.path()).status, 0);

    test::TempDir full;
    smallWorld().writeTo(full.path());
    std::filesystem::create_symlink("/dev/full", full / "rankings.txt");
    ASSERT_EQ(test::runQmrankIn(full.path()).status, 101);
    EXPECT_EQ(test::readFile(full / "PLAYER.QM"), test::readFile(complete / "PLAYER.QM"));
    EXPECT_EQ(test::readFile(full / "rankings.ans"), test::readFile(complete / "rankings.ans"));
}

TEST(OutsideFaults, ADataFileThatCannotBeOpenedForWritingStopsTheRunWith5) {
    const auto options = test::unprivilegedRun();
    if (!options) {
        GTEST_SKIP() << "running as root without setpriv: no way to make a file unwritable";
    }
    for (const char* name : {"PLAYER.QM", "SECTOR.QM", "PORT.QM"}) {
        test::TempDir dir;
        smallWorld().writeTo(dir.path());
        std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            std::filesystem::permissions(entry.path(), std::filesystem::perms(0666));
        }
        std::filesystem::permissions(dir / name, std::filesystem::perms(0444));
        const auto before = test::snapshot(dir.path());
        const auto result = test::runQmrankIn(dir.path(), *options);
        EXPECT_EQ(result.status, 5) << name;
        EXPECT_EQ(result.out.substr(0, 21), "Runtime error 005 at ") << name;
        EXPECT_EQ(test::snapshot(dir.path()), before) << name;
    }
    // A read-only weights file is fine: it is only ever read.
    test::TempDir dir;
    smallWorld().writeTo(dir.path());
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        std::filesystem::permissions(entry.path(), std::filesystem::perms(0666));
    }
    std::filesystem::permissions(dir / "warcond.dat", std::filesystem::perms(0444));
    EXPECT_EQ(test::runQmrankIn(dir.path(), *options).status, 0);
}

// A break while the run is stopped mid-way: standard error is a pipe with
// room for the first four progress lines only, so the run waits at
// "Sorting...", after the valuation and before any link is written.
TEST(OutsideFaults, ABreakEndsTheRunAtOnceWithStatus255AndNoMessage) {
    test::TempDir dir;
    const auto world = smallWorld();
    world.writeTo(dir.path());

    int err[2], out[2];
    ASSERT_EQ(::pipe(err), 0);
    ASSERT_EQ(::pipe(out), 0);
    const int capacity = ::fcntl(err[1], F_SETPIPE_SZ, 4096);
    ASSERT_GE(capacity, 4096);
    const std::string firstFour = "Rankings Players...\r\n"
                                  "Storing fighters-in-sector into variable.\r\n"
                                  "Processing player ship rank.\r\n"
                                  "Processing fighters-in-sector rank.\r\n";
    const std::string filler(static_cast<std::size_t>(capacity) - firstFour.size(), '.');
    ASSERT_EQ(::write(err[1], filler.data(), filler.size()), static_cast<ssize_t>(filler.size()));

    const pid_t pid = test::startQmrank(dir.path(), out[1], err[1]);
    ::close(out[1]);
    // Wait until the four lines are in the pipe: the run is then blocked.
    for (int i = 0; i < 500; ++i) {
        int queued = 0;
        ASSERT_EQ(::ioctl(err[0], FIONREAD, &queued), 0);
        if (queued == capacity) {
            break;
        }
        ::usleep(10000);
    }
    ::usleep(20000);
    ::kill(pid, SIGINT);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 255);
    char buffer[64];
    EXPECT_EQ(::read(out[0], buffer, sizeof buffer), 0) << "a message was printed";
    ::close(err[0]);
    ::close(err[1]);
    ::close(out[0]);

    // Values are in, links are not, and no report was made.
    auto players = world.players;
    for (std::size_t p = 2; p <= 80; ++p) {
        writeInt32(players[p], field::rankValue, -1);
    }
    writeInt32(players[2], field::rankValue, 45);
    writeInt32(players[3], field::rankValue, 80);
    EXPECT_EQ(test::readFile(dir / "PLAYER.QM"), test::recordBytes(players));
    EXPECT_FALSE(std::filesystem::exists(dir / "rankings.ans"));
}

TEST(OutsideFaults, AConsoleThatIsGoneDoesNotStopTheRun) {
    test::TempDir dir;
    smallWorld().writeTo(dir.path());
    int err[2];
    ASSERT_EQ(::pipe(err), 0);
    ::close(err[0]); // nobody reads the progress lines: each write meets a broken pipe
    const pid_t pid = test::startQmrank(dir.path(), -1, err[1]);
    ::close(err[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_GT(std::filesystem::file_size(dir / "rankings.txt"), 0u);
}

TEST(Arguments, HelpVersionAndMisuse) {
    test::TempDir dir;
    const auto help = test::runQmrankIn(dir.path(), {{"--help"}, {}});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.substr(0, 13), "usage: qmrank");
    EXPECT_EQ(test::runQmrankIn(dir.path(), {{"-h"}, {}}).out, help.out);
    const auto version = test::runQmrankIn(dir.path(), {{"--version"}, {}});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.substr(0, 7), "qmrank ");
    for (const auto& args : {std::vector<std::string>{"PLAYER.QM"}, {"--help", "x"}, {"-v"}}) {
        const auto misuse = test::runQmrankIn(dir.path(), {args, {}});
        EXPECT_EQ(misuse.status, 64);
        EXPECT_EQ(misuse.out, "");
        EXPECT_NE(misuse.err.find("takes no arguments"), std::string::npos);
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "a file was made";
}

} // namespace
} // namespace qm
