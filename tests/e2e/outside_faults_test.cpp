// Faults from outside the process: files missing, unwritable, replaced by a
// directory, a FIFO or a full device. Each stops the run with its code and
// location and leaves what had been written.
#include "program.h"
#include "test_world.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm {
namespace {

// Runs the qmrank program as a separate process in throwaway game directories and checks its exit
// status, its output and the files it leaves. Each test builds a small world, or an empty
// directory for the argument checks, damages one thing around the process, then runs it and
// compares. The world must be written before the damage, and snapshots or reference runs must be
// taken from the same world, or a difference would prove nothing.
struct Replaced {
    const char* name;
    // Unscoped, so a value converts to int for the trace text: Missing prints as kind 0,
    // FullDevice as kind 3.
    enum { Missing, Directory, Fifo, FullDevice } with;
    int status;
    // Compared with the whole of standard output, so an empty string demands a silent run rather
    // than skipping the check.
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

// The directory is new for each row, so one row's replacement cannot affect the next. The checks
// after the run are EXPECTs, so a wrong row does not hide the rows below it.
TEST(OutsideFaults, EachBadFileStopsTheRunWithItsCodeAndLocation) {
    for (const auto& c : Cases) {
        SCOPED_TRACE(std::string(c.name) + " replaced, kind " + std::to_string(c.with));
        test::TempDir dir;
        test::smallWorld().writeTo(dir.path());
        const auto path = dir / c.name;
        // Clears the name for what follows: mkfifo and create_symlink fail on a name that exists.
        // Removing a name that is not there is no error.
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
            // /dev/full opens normally and refuses the data with "no space left", so these rows
            // fail at a later location than a directory does: rankings.ans gives 0005:0004 here
            // and 0005:0001 as a directory.
            std::filesystem::create_symlink("/dev/full", path);
            break;
        }
        const auto result = test::runQmrankIn(dir.path());
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.out, c.message);
    }
}

// An undisturbed run of the same world supplies the expected bytes. Only rankings.txt is on the
// full device, so PLAYER.QM and rankings.ans must match that run exactly. This relies on equal
// worlds giving equal files.
TEST(OutsideFaults, AFullDeviceForTheReportsComesAfterThePlayerFileIsComplete) {
    test::TempDir complete;
    test::smallWorld().writeTo(complete.path());
    ASSERT_EQ(test::runQmrankIn(complete.path()).status, 0);

    test::TempDir full;
    test::smallWorld().writeTo(full.path());
    // Nothing is removed first, so this works only while the small world brings no rankings.txt of
    // its own.
    std::filesystem::create_symlink("/dev/full", full / "rankings.txt");
    ASSERT_EQ(test::runQmrankIn(full.path()).status, 101);
    EXPECT_EQ(test::readFile(full / "PLAYER.QM"), test::readFile(complete / "PLAYER.QM"));
    EXPECT_EQ(test::readFile(full / "rankings.ans"), test::readFile(complete / "rankings.ans"));
}

TEST(OutsideFaults, ADataFileThatCannotBeOpenedForWritingStopsTheRunWith5) {
    // Root passes over permission bits, so a 0444 file would still open for writing; the run needs
    // an ordinary user.
    const auto options = test::unprivilegedRun();
    if (!options) {
        GTEST_SKIP() << "running as root without setpriv: no way to make a file unwritable";
    }
    for (const char* name : {"PLAYER.QM", "SECTOR.QM", "PORT.QM"}) {
        test::TempDir dir;
        test::smallWorld().writeTo(dir.path());
        // The run may belong to another user than the test, so directory and files are opened to
        // everyone. The one file closed below is then the only obstacle.
        std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
        for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
            std::filesystem::permissions(entry.path(), std::filesystem::perms(0666));
        }
        // Still readable, so the failure can come only from asking for write access.
        std::filesystem::permissions(dir / name, std::filesystem::perms(0444));
        // Taken after the permissions are set and just before the run, to show that a refused file
        // leaves the whole directory as it was.
        const auto before = test::snapshot(dir.path());
        const auto result = test::runQmrankIn(dir.path(), *options);
        EXPECT_EQ(result.status, 5) << name;
        // The 21 characters end just before the location, which is left open because it depends on
        // the file.
        EXPECT_EQ(result.out.substr(0, 21), "Runtime error 005 at ") << name;
        EXPECT_EQ(test::snapshot(dir.path()), before) << name;
    }
    // A read-only weights file is fine: it is only ever read.
    test::TempDir dir;
    test::smallWorld().writeTo(dir.path());
    std::filesystem::permissions(dir.path(), std::filesystem::perms::all);
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        std::filesystem::permissions(entry.path(), std::filesystem::perms(0666));
    }
    std::filesystem::permissions(dir / "warcond.dat", std::filesystem::perms(0444));
    EXPECT_EQ(test::runQmrankIn(dir.path(), *options).status, 0);
}

TEST(OutsideFaults, AConsoleThatIsGoneDoesNotStopTheRun) {
    test::TempDir dir;
    test::smallWorld().writeTo(dir.path());
    int err[2];
    // The read end is closed before the start, so no write can find a reader. A broken pipe kills
    // a process by default, so status 0 shows that the run outlives it.
    ASSERT_EQ(::pipe(err), 0);
    ::close(err[0]); // nobody reads the progress lines: each write meets a broken pipe
    const pid_t pid = test::startQmrank(dir.path(), -1, err[1]);
    ::close(err[1]);
    EXPECT_EQ(test::waitFor(pid), 0);
    // The status alone would not show that the work was done; a missing report makes file_size
    // throw, and an empty one fails here.
    EXPECT_GT(std::filesystem::file_size(dir / "rankings.txt"), 0u);
}

TEST(Arguments, HelpVersionAndMisuse) {
    // Left without a game on purpose: these invocations must answer without needing one, and the
    // emptiness check at the end covers every run in the test.
    test::TempDir dir;
    const auto help = test::runQmrankIn(dir.path(), test::withArguments({"--help"}));
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.substr(0, 13), "usage: qmrank");
    EXPECT_EQ(test::runQmrankIn(dir.path(), test::withArguments({"-h"})).out, help.out);
    // The seven spaces put the second usage line under the first, past "usage: ".
    EXPECT_NE(help.out.find("\n       qmrank --help | -h | --version\n"), std::string::npos)
        << help.out;
    const auto version = test::runQmrankIn(dir.path(), test::withArguments({"--version"}));
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.starts_with("qmrank 1.")) << version.out;
    EXPECT_NE(version.out.find("Built for Linux "), std::string::npos) << version.out;
    EXPECT_NE(version.out.find("MIT licence"), std::string::npos) << version.out;
    for (const char* option : {"--dry-run", "--ansi", "--json", "--explain", "--html", "--utf8",
                               "--help", "--version", "qmrank(1)"}) {
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    }
    // The copyright file under the install prefix (the installed-licence test
    // checks that the install puts it there).
    EXPECT_NE(version.out.find("\nThe licence is in /"), std::string::npos) << version.out;
    EXPECT_TRUE(version.out.ends_with("/share/doc/qmrank/copyright.\n")) << version.out;
    // The help sends the reader where the statuses and locations are listed.
    EXPECT_TRUE(help.out.ends_with("answer cannot be written. The man page qmrank(1) lists every "
                                   "status and every\nfailure location.\n"))
        << help.out;
    const std::pair<std::vector<std::string>, std::string> misuses[] = {
        {{"PLAYER.QM"}, "unexpected argument 'PLAYER.QM' (players are named only after --explain)"},
        {{"--help", "x"}, "--help goes alone, without 'x'"},
        {{"--version", "--help"}, "--version and --help are two answers; give one"},
        {{"--dry-run", "--dry-run"}, "--dry-run is given twice"},
        {{"-v"}, "unknown option '-v'"},
    };
    // The table holds only the middle of each message: "-v" must give "qmrank: unknown option '-v'
    // (see qmrank --help)". Standard output stays empty, so a caller capturing it never takes a
    // complaint for an answer.
    for (const auto& [args, problem] : misuses) {
        const auto misuse = test::runQmrankIn(dir.path(), test::withArguments(args));
        EXPECT_EQ(misuse.status, 64);
        EXPECT_EQ(misuse.out, "");
        EXPECT_EQ(misuse.err, "qmrank: " + problem + " (see qmrank --help)\n");
    }
    // The first pair is spelled out because the list's type is deduced from it; the bare braces
    // after it could not supply one.
    for (const auto& [answer, what] :
         {std::pair{"--help", "the help"}, {"-h", "the help"}, {"--version", "the version"}}) {
        // The shell is there for the redirection; exec then puts qmrank in its place, so the
        // status is the program's own. The inner quotes keep a binary path with spaces in one
        // piece.
        const auto full =
            test::runProgram("/bin/sh", dir.path(),
                             test::withArguments({"-c", "exec \"" + test::qmrankBinary().string() +
                                                            "\" " + answer + " > /dev/full"}));
        EXPECT_EQ(full.status, 74) << answer;
        EXPECT_EQ(full.err,
                  std::string("qmrank: ") + what + " could not be written to standard output\n");
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.path())) << "a file was made";
}

} // namespace
} // namespace qm
