// The views read the game and change nothing: the dry run shows exactly
// what the real run then writes, and fails as the real run would wherever
// that can be known without writing; the explanations give each player's
// value as the run computes it, term by term.
#include "expected_report.h"
#include "program.h"
#include "refused_arguments.h"
#include "test_world.h"

#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace qm {
namespace {

using nlohmann::json;

// Record p starts at byte p x RecordSize, so the player's number is the record's index: with
// records of 202 bytes, player 2 starts at byte 404. Nothing here checks the length, so the caller
// must pass a file that holds at least p + 1 whole records.
GameRecord playerRecord(const std::vector<std::uint8_t>& players, int p) {
    GameRecord r;
    std::copy_n(players.begin() +
                    static_cast<std::ptrdiff_t>(static_cast<std::size_t>(p) * RecordSize),
                RecordSize, r.bytes.begin());
    return r;
}

// Reads one 32-bit field of a player from the bytes of PLAYER.QM. The offset counts from the start
// of the record, not of the file, which is why the field:: constants can be passed as they are.
std::int32_t playerField(const std::vector<std::uint8_t>& players, int p, std::size_t offset) {
    return readInt32(playerRecord(players, p), offset);
}

// Compares two images of PLAYER.QM record by record. Both must have the same length, and that
// length must be a multiple of RecordSize, since each step reads a whole record from each of them.
// A record counts once however many of its bytes differ.
std::size_t changedRecords(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    std::size_t changed = 0;
    for (std::size_t at = 0; at < a.size(); at += RecordSize) {
        // The negated comparison is a bool, which adds 1 for a record that differs and 0 for one
        // that does not.
        changed += !std::equal(a.begin() + static_cast<std::ptrdiff_t>(at),
                               a.begin() + static_cast<std::ptrdiff_t>(at + RecordSize),
                               b.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return changed;
}

// The demo with ships whose values wrap around 2^32: to a negative number
// (-5), to 0 and past it, and a bonus that wraps.
world::World wrapAroundWorld() {
    // The numbers below are chosen for the weight of 4 on assets A and B: rankedPlayer's second
    // argument goes into that term, so 536,870,912 gives 2^31, one more than a signed 32-bit value
    // can hold.
    auto world = world::demoWorld();
    writeInt32(world.rankedPlayer(40, 536870912), field::fighters, 0); // 2^31: -5
    auto& zero = world.rankedPlayer(41, 1073741824);                   // 2^32: 0, then 50
    writeInt32(zero, field::assetC, 1);
    // Here A + B is 4,000,000,000, and 4 times that is 16,000,000,000. Modulo 2^32 this leaves
    // 3,115,098,112, which reads as -1,179,869,184 when signed, so this base value passes 2^32
    // several times and still ends up negative.
    writeInt32(world.rankedPlayer(42, 2000000000), field::assetB, 2000000000);
    world.rankedPlayer(43, 536870000);
    world.postFighters(700, 43, 1000);      // 2,147,480,000 + 5,000 passes 2^31 - 1: -5
    world.postFighters(701, 41, 858993460); // 5 x f wraps to 4
    return world;
}

// The dry run in viewed must say what the real run in real does: the same
// status, and on standard output the rankings.txt it writes or its message.
test::ProgramResult expectDryRunLikeTheRun(const test::TempDir& viewed, const test::TempDir& real,
                                           test::ProgramOptions options) {
    // The real run works in a directory of its own because it rewrites the game, while the callers
    // go on to check that the viewed one is unchanged. Both directories must hold the same game
    // before the call.
    const auto expected = test::runQmrankIn(real.path(), options);
    // Only the arguments are replaced. The options came by value, so a file limit or an
    // unprivileged user set by the caller holds for both runs, and the caller's copy stays as it
    // was.
    options.arguments = {"--dry-run"};
    const auto dry = test::runQmrankIn(viewed.path(), options);
    EXPECT_EQ(dry.status, expected.status);
    // A run that succeeds leaves its report in rankings.txt, so that file is the text to match. A
    // run that fails may have left no whole report, so its message on standard output is compared
    // instead.
    EXPECT_EQ(dry.out, expected.status == 0 ? test::textOf(test::readFile(real / "rankings.txt"))
                                            : expected.out);
    return dry;
}

// Each game comes with a label for SCOPED_TRACE, so that a failure inside a loop over the list
// tells which game it belongs to. The games are built anew at each call.
std::vector<std::pair<const char*, world::World>> worlds() {
    return {{"demo", world::demoWorld()},        {"wrap-around", wrapAroundWorld()},
            {"random 1", world::randomWorld(1)}, {"random 2", world::randomWorld(2)},
            {"random 3", world::randomWorld(3)}, {"heaviest", world::heaviestWorld()}};
}

// The order matters: both dry runs must come before the real run, because the real run changes
// PLAYER.QM and the two reports are computed from what that file holds at the start.
TEST(DryRun, ShowsExactlyWhatTheRunThenWritesAndChangesNothing) {
    for (const auto& [what, world] : worlds()) {
        SCOPED_TRACE(what);
        test::TempDir dir;
        world.writeTo(dir.path());
        // The snapshot is compared after both dry runs and before the real run. Any later, the
        // real run's own writes would show up as differences.
        const auto before = test::snapshot(dir.path());
        const auto dry = test::runQmrankIn(dir.path(), test::withArguments({"--dry-run"}));
        const auto ansi =
            test::runQmrankIn(dir.path(), test::withArguments({"--dry-run", "--ansi"}));
        EXPECT_EQ(test::snapshot(dir.path()), before) << "the dry run changed a file";

        // The images before and after the real run give the number of records it truly changed,
        // which the summary line of the dry run has to name.
        const auto playersBefore = test::readFile(dir / "PLAYER.QM");
        const auto real = test::runQmrankIn(dir.path());
        ASSERT_EQ(real.status, 0);
        const auto playersAfter = test::readFile(dir / "PLAYER.QM");
        EXPECT_EQ(dry.status, 0);
        EXPECT_EQ(dry.out, test::textOf(test::readFile(dir / "rankings.txt")));
        EXPECT_EQ(ansi.out, test::textOf(test::readFile(dir / "rankings.ans")));
        // The progress lines and warnings of the run, then the summary.
        const std::string progress = test::progressText();
        // The min keeps substr from throwing when the run printed less than the progress text. The
        // warnings are then empty, and the starts_with check below reports the mismatch.
        std::string warnings = real.err.substr(std::min(real.err.size(), progress.size()));
        // The warnings of the two runs differ only in their prefix, so the 8 characters "qmrank: "
        // are replaced by the 18 of "qmrank --dry-run: ". Moving on by 18 resumes the search
        // behind the new prefix.
        for (std::size_t at = 0; (at = warnings.find("qmrank: ", at)) != std::string::npos;) {
            warnings.replace(at, 8, "qmrank --dry-run: ");
            at += 18;
        }
        EXPECT_TRUE(real.err.starts_with(progress));
        // The whole error output is compared, not a part of it, so an extra line, a missing
        // warning or a wrong count makes the test fail.
        EXPECT_EQ(dry.err, progress + warnings + "Dry run: " +
                               std::to_string(changedRecords(playersBefore, playersAfter)) +
                               " player records would change; nothing was written.\n");
    }
}

// An unchanged snapshot cannot show that a file was opened for writing and then left alone. This
// test watches the system calls themselves, so even such an open is noticed.
TEST(DryRun, OpensNothingForWriting) {
    if (std::system("command -v strace >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "strace is not installed: no way to watch the opens";
    }
    test::TempDir dir;
    world::demoWorld().writeTo(dir.path());
    // With an old report in place, the dry run meets a file that a real run would replace, so a
    // call that truncates, renames or unlinks it would have something to act on.
    test::writeBytes(dir / "rankings.txt", {'o', 'l', 'd'});
    const auto trace = dir / "trace";
    // With -f strace follows child processes too, and -qq keeps its own messages out of the way.
    // The sets %file and %desc cover calls that take a file name or a descriptor. The trace goes
    // to a file, apart from what the program prints.
    auto options = test::withArguments(
        {"-f", "-qq", "-e", "trace=%file,%desc", "-o", trace.string(),
         // the leak checker of a sanitizer build cannot run under ptrace
         "-E", "ASAN_OPTIONS=detect_leaks=0", test::qmrankBinary().string(), "--dry-run"});
    const auto result = test::runProgram("strace", dir.path(), options);
    ASSERT_EQ(result.status, 0) << result.err;
    const std::string calls = test::textOf(test::readFile(trace));
    // An empty trace would pass every check below without proving anything, so the test first
    // makes sure that strace recorded the program reaching for the game.
    ASSERT_NE(calls.find("PLAYER.QM"), std::string::npos) << "the trace saw no open";
    // These are substrings, so each also finds its relatives: "truncate(" matches ftruncate,
    // "rename" matches renameat2 and "unlink" matches unlinkat. Plain write is not on the list,
    // because the dry run needs it to print the report.
    for (const char* forbidden : {"O_WRONLY", "O_RDWR", "O_CREAT", "O_TRUNC", "truncate(", "pwrite",
                                  "rename", "unlink", "mkdir"}) {
        EXPECT_EQ(calls.find(forbidden), std::string::npos) << forbidden << " in\n" << calls;
    }
}

// One way to damage the demo game. The function spoil is called once on each of two fresh copies,
// so it must do the same to both and touch nothing outside the directory it is given.
struct BadGame {
    const char* what;
    std::function<void(const std::filesystem::path&)> spoil;
    bool unprivileged = false;   // run as nobody, so that file modes hold
    const char* words = nullptr; // the dry run's line in words, when checked whole
};

// Lets another user enter the directory and read the files in it. It sets every direct entry to
// 0644, so a case that wants a stricter mode must set that mode after this call. It does not go
// down into subdirectories.
void makeReadable(const std::filesystem::path& dir) {
    std::filesystem::permissions(dir, std::filesystem::perms(0755));
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        std::filesystem::permissions(entry.path(), std::filesystem::perms(0644));
    }
}

TEST(DryRun, FailsWithTheRealRunsStatusAndMessageWhereverItCanKnow) {
    // These helpers return the function that does the damage, not the damage itself. The returned
    // lambda keeps only the pointer to the name, which stays valid because the names passed here
    // are string literals.
    const auto remove = [](const char* name) {
        return [name](const std::filesystem::path& dir) { std::filesystem::remove(dir / name); };
    };
    const auto directory = [](const char* name) {
        return [name](const std::filesystem::path& dir) {
            // std::filesystem::remove returns false for a missing file and does not throw, so the
            // same helper serves the game's files and the reports, which need not exist yet.
            std::filesystem::remove(dir / name);
            std::filesystem::create_directory(dir / name);
        };
    };
    const auto readOnly = [](const char* name) {
        return [name](const std::filesystem::path& dir) {
            // The common modes come first and the read-only one last. The other way round,
            // makeReadable would put the file back to 0644.
            makeReadable(dir);
            std::filesystem::permissions(dir / name, std::filesystem::perms(0444));
        };
    };
    // The sizes sit near the limits: 10,000 bytes hold 49 whole records of 202 bytes and a part of
    // another, where 81 are needed, and 202,201 is one byte less than 1,001 records. A case
    // without words is checked only against the real run.
    const BadGame cases[] = {
        {"no PLAYER.QM", remove("PLAYER.QM"), false,
         "qmrank --dry-run: the run would stop opening PLAYER.QM: PLAYER.QM is missing.\n"
         "qmrank --dry-run: run qmrank in the game's directory, the one that holds PLAYER.QM, "
         "SECTOR.QM and PORT.QM.\n"},
        {"no SECTOR.QM", remove("SECTOR.QM")},
        {"no PORT.QM", remove("PORT.QM")},
        {"no warcond.dat", remove("warcond.dat")},
        {"a directory for PLAYER.QM", directory("PLAYER.QM")},
        {"a directory for PORT.QM", directory("PORT.QM")},
        {"a directory for warcond.dat", directory("warcond.dat")},
        {"a directory for rankings.ans", directory("rankings.ans")},
        {"a directory for rankings.txt", directory("rankings.txt")},
        {"PLAYER.QM of 10,000 bytes",
         [](const auto& dir) { std::filesystem::resize_file(dir / "PLAYER.QM", 10000); }, false,
         "qmrank --dry-run: the run would stop reading a player for its base value: PLAYER.QM "
         "is 10,000 bytes; it must hold 81 records of 202 bytes (16,362 bytes).\n"
         "qmrank --dry-run: put back PLAYER.QM from a copy of the game: this one is cut short "
         "or not the game's.\n"},
        {"SECTOR.QM one byte short",
         [](const auto& dir) { std::filesystem::resize_file(dir / "SECTOR.QM", 202201); }},
        {"a FIFO for SECTOR.QM",
         [](const auto& dir) {
             // mkfifo fails when the name is already taken, so the regular file has to go first.
             std::filesystem::remove(dir / "SECTOR.QM");
             ::mkfifo((dir / "SECTOR.QM").c_str(), 0666);
         }},
        {"rankings.ans a link to PLAYER.QM",
         [](const auto& dir) {
             // The target is relative, and a relative link is resolved from the directory that
             // holds it. The same call therefore points at the viewed game in one directory and at
             // the real one in the other.
             std::filesystem::create_symlink("PLAYER.QM", dir / "rankings.ans");
         }},
        {"rankings.txt a link that leads nowhere",
         [](const auto& dir) { std::filesystem::create_symlink("nodir/x", dir / "rankings.txt"); }},
        {"rankings.txt a hard link of rankings.ans",
         [](const auto& dir) {
             // A hard link needs a file that exists, so rankings.ans is written first. After this,
             // both report names lead to the same file.
             test::writeBytes(dir / "rankings.ans", {'o'});
             std::filesystem::create_hard_link(dir / "rankings.ans", dir / "rankings.txt");
         }},
        {"rankings.txt a link to rankings.ans, which the run makes",
         [](const auto& dir) {
             // At the time of the dry run this link leads nowhere, just as in the case of nodir/x
             // above. The difference is that its target comes to exist during the real run, so the
             // dry run has to reckon with what the run itself would create.
             std::filesystem::create_symlink("rankings.ans", dir / "rankings.txt");
         }},
        {"two PLAYER.QM in other case",
         [](const auto& dir) {
             // Afterwards no file has the exact name PLAYER.QM, and two files match it when case
             // is ignored. This needs a file system that tells names apart by case.
             std::filesystem::rename(dir / "PLAYER.QM", dir / "player.qm");
             std::filesystem::copy_file(dir / "player.qm", dir / "Player.QM");
         }},
        {"names in other case",
         [](const auto& dir) { std::filesystem::rename(dir / "SECTOR.QM", dir / "sector.qm"); }},
        {"read-only PLAYER.QM", readOnly("PLAYER.QM"), true,
         "qmrank --dry-run: the run would stop opening PLAYER.QM: access to PLAYER.QM is denied "
         "(read-only, a directory, a link to one of the game's files, or append-only or "
         "immutable: see lsattr).\n"
         "qmrank --dry-run: make PLAYER.QM a plain file the user who runs qmrank may read and "
         "write, without the append-only or immutable attribute (chattr -a -i).\n"},
        {"read-only SECTOR.QM", readOnly("SECTOR.QM"), true},
        {"read-only rankings.txt",
         [](const auto& dir) {
             // The report must exist before its mode can be set, and the 0444 must come after
             // makeReadable, which gives every file 0644.
             test::writeBytes(dir / "rankings.txt", {'o'});
             makeReadable(dir);
             std::filesystem::permissions(dir / "rankings.txt", std::filesystem::perms(0444));
         },
         true},
        {"a directory no report can be made in",
         [](const auto& dir) {
             // The directory's mode is narrowed last. With 0555 its files can still be listed and
             // opened, but no new name can be added to it.
             makeReadable(dir);
             std::filesystem::permissions(dir, std::filesystem::perms(0555));
         },
         true},
    };
    // The result is empty when there is no way to run as an unprivileged user. Otherwise it holds
    // the options that make a program run as one.
    const auto nobody = test::unprivilegedRun();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Root is not held back by file modes, so these cases would prove nothing there. The loop
        // prints a line and goes on, since GTEST_SKIP would end the whole test and drop the
        // remaining cases.
        if (c.unprivileged && !nobody) {
            std::printf("skipped '%s': running as root without setpriv\n", c.what);
            continue;
        }
        // Each case gets two fresh games, damaged in the same way, so neither an earlier case nor
        // the real run can influence what the dry run sees.
        test::TempDir viewed, real;
        for (const auto* dir : {&viewed, &real}) {
            world::demoWorld().writeTo(dir->path());
            c.spoil(dir->path());
        }
        // Taken after the damage, so that the comparison below shows only what the dry run did.
        const auto before = test::snapshot(viewed.path());
        const auto dry =
            expectDryRunLikeTheRun(viewed, real, c.unprivileged ? *nobody : test::ProgramOptions{});
        if (c.words != nullptr) {
            EXPECT_NE(dry.status, 0);
            // Only the end of the error output is compared, as long as the expected words, because
            // other lines may come before them. The min keeps the subtraction from passing below
            // zero when the output is shorter than the words.
            EXPECT_EQ(dry.err.substr(dry.err.size() -
                                     std::min(dry.err.size(), std::string(c.words).size())),
                      c.words);
        }
        // A dry run that foretells a failure must leave the game as untouched as one that
        // succeeds.
        EXPECT_EQ(test::snapshot(viewed.path()), before);
        // The case with mode 0555 forbids removing entries from the directory. Write permission is
        // given back here so that the directories can be cleaned up by an ordinary user too.
        std::filesystem::permissions(viewed.path(), std::filesystem::perms(0755));
        std::filesystem::permissions(real.path(), std::filesystem::perms(0755));
    }
}

// A FIFO that nothing reads in place of a report stops the real run with
// 152 as the report is made. In a process table of its own, where no other
// program waits to open a FIFO (which might be this one's reader), the dry
// run foretells it.
TEST(DryRun, AFifoThatNothingReadsInPlaceOfAReportIsForetold) {
    // A trial with the same unshare flags as the real call below, running nothing but true. It
    // finds out whether this system allows a new process table before any check depends on it.
    if (std::system("unshare --pid --fork --mount-proc true >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no process table of its own here (unshare --pid is not allowed)";
    }
    // The status is 152 for both reports, so it is the address in the message, 0005:0001 or
    // 0005:0002, that shows at which of the two the run stops.
    for (const auto& [name, message] :
         {std::pair{"rankings.ans", "Runtime error 152 at 0005:0001.\r\n"},
          std::pair{"rankings.txt", "Runtime error 152 at 0005:0002.\r\n"}}) {
        SCOPED_TRACE(name);
        test::TempDir dir;
        world::demoWorld().writeTo(dir.path());
        std::filesystem::remove(dir / name);
        ASSERT_EQ(::mkfifo((dir / name).c_str(), 0666), 0);
        const auto before = test::snapshot(dir.path());
        test::ProgramOptions alone;
        alone.arguments = {"--pid", "--fork", "--mount-proc", test::qmrankBinary().string(),
                           "--dry-run"};
        // With --fork, unshare waits for its child and exits with the child's status, so
        // dry.status is the status of qmrank itself.
        const auto dry = test::runProgram("unshare", dir.path(), alone);
        EXPECT_EQ(dry.out, message) << dry.err;
        EXPECT_EQ(dry.status, 152);
        EXPECT_EQ(test::snapshot(dir.path()), before);
        // The real run comes last, after the snapshot has been compared, because it may change the
        // game before it stops at the FIFO.
        const auto real = test::runQmrankIn(dir.path());
        EXPECT_EQ(real.out, message) << real.err;
    }
}

TEST(DryRun, TooFewFileDescriptorsAreForeseen) {
#ifdef QMRANK_SANITIZED_PROGRAM
    GTEST_SKIP() << "the sanitizer runtime needs descriptors of its own (a pipe for each check "
                    "of a dynamic type), so the normal build tests a limit of a few descriptors";
#endif
    // The limits go up one by one so that the run is cut off at different points. With the three
    // standard streams open, a limit of 4 leaves room for one more file and a limit of 8 for five.
    for (const std::uint64_t limit : {4u, 5u, 6u, 7u, 8u}) {
        SCOPED_TRACE("at most " + std::to_string(limit) + " open files");
        // Fresh directories for each limit: a real run that stops halfway may leave a game that is
        // no longer the one the next limit should start from.
        test::TempDir viewed, real;
        world::demoWorld().writeTo(viewed.path());
        world::demoWorld().writeTo(real.path());
        test::ProgramOptions options;
        options.openFileLimit = limit;
        expectDryRunLikeTheRun(viewed, real, options);
    }
}

TEST(DryRun, JsonRowsAreTheRowsTheRunWrites) {
    test::TempDir dir;
    world::randomWorld(2).writeTo(dir.path());
    // The dry run has to come first. It reads the same starting game as the real run, whose
    // results are then looked up in PLAYER.QM.
    const auto dry = test::runQmrankIn(dir.path(), test::withArguments({"--dry-run", "--json"}));
    ASSERT_EQ(dry.status, 0);
    const json document = json::parse(dry.out);
    ASSERT_EQ(test::runQmrankIn(dir.path()).status, 0);
    EXPECT_EQ(document["status"], 0);
    EXPECT_EQ(document["message"], "");
    EXPECT_GT(document["changedRecords"].get<int>(), 0);
    // Each row's value is what the run wrote into its player's record, and
    // the rows come in the order of the list the run linked.
    const auto players = test::readFile(dir / "PLAYER.QM");
    // Ranks must rise strictly but may leave gaps, because an exempt player takes a place in the
    // list without having a row. Starting from 0 makes the first rank at least 1.
    int previousRank = 0;
    for (const auto& row : document["rankings"]) {
        const int p = row["player"];
        EXPECT_EQ(row["value"].get<std::int32_t>(), playerField(players, p, field::rankValue));
        EXPECT_GT(row["rank"].get<int>(), previousRank);
        previousRank = row["rank"];
    }
    // The loop above passes when there are no rows at all, so this makes sure that something was
    // compared.
    EXPECT_FALSE(document["rankings"].empty());
}

// The list the run linked in PLAYER.QM, from its head.
std::vector<int> linkedOrder(const std::vector<std::uint8_t>& players) {
    // The head is not stored where this function could read it, so it is found by elimination: it
    // is the listed player that no other listed player points to. With links 2 to 3, 3 to 4 and 4
    // to -1, the targets are 3, 4 and -1, so 2 is the head.
    const auto field = [&](int p, std::size_t offset) { return playerField(players, p, offset); };
    std::vector<int> listed, pointedAt;
    // Players are numbered 2 to 80. A rank value of -1 marks one that is not in the list; an
    // exempt player has the value 0 and is in it.
    for (int p = 2; p <= 80; ++p) {
        if (field(p, field::rankValue) != -1) {
            listed.push_back(p);
            pointedAt.push_back(field(p, field::nextRanked));
        }
    }
    std::vector<int> order;
    for (const int p : listed) {
        if (std::find(pointedAt.begin(), pointedAt.end(), p) == pointedAt.end()) {
            // The size check ends the walk if the links run in a circle. The order then comes out
            // longer than the list of players, so a comparison with the right order fails and the
            // test does not hang.
            for (int q = p; q != -1 && order.size() <= listed.size();
                 q = field(q, field::nextRanked)) {
                order.push_back(q);
            }
        }
    }
    return order;
}

TEST(Explain, JsonValuesAreWhatTheRunWritesAndTheTermsAddUp) {
    for (const auto& [what, world] : worlds()) {
        SCOPED_TRACE(what);
        test::TempDir dir;
        world.writeTo(dir.path());
        // With --all the document covers empty slots as well, which makes the 79 entries checked
        // below. It must be produced before the real run, as it explains the values that run is
        // about to write.
        const auto explained =
            test::runQmrankIn(dir.path(), test::withArguments({"--explain", "--json", "--all"}));
        ASSERT_EQ(explained.status, 0) << explained.err;
        EXPECT_EQ(explained.err, "");
        const json document = json::parse(explained.out);
        ASSERT_EQ(test::runQmrankIn(dir.path()).status, 0);
        const auto players = test::readFile(dir / "PLAYER.QM");
        std::vector<int> ranked;
        ASSERT_EQ(document["players"].size(), 79u);
        for (const auto& p : document["players"]) {
            const int n = p["player"];
            EXPECT_EQ(p["value"].get<std::int32_t>(), playerField(players, n, field::rankValue))
                << n;
            // The numbers are collected in the order of the document, which the last check of the
            // loop compares with the links in PLAYER.QM. The order of the entries is therefore
            // tested along with their values.
            if (p["ranked"]) {
                ranked.push_back(n);
            }
            const auto& base = p["base"];
            // The sum is unsigned because unsigned arithmetic wraps modulo 2^32 by definition,
            // while overflow of a signed integer is undefined in C++.
            std::uint32_t sum = 0;
            for (const char* term :
                 {"termAB", "termCG", "termD", "termE", "termF", "termFighters"}) {
                sum += static_cast<std::uint32_t>(base[term].get<std::int32_t>());
            }
            // The assets are the record's fields, and each term is its
            // weight times them, modulo 2^32.
            const auto& assets = p["assets"];
            // Reads the signed number from the JSON and keeps its 32 bits as unsigned, so that the
            // products below wrap in the same way as the sum.
            const auto bits = [](const json& v) {
                return static_cast<std::uint32_t>(v.get<std::int32_t>());
            };
            const std::pair<const char*, std::size_t> fields[] = {
                {"a", field::assetA}, {"b", field::assetB},         {"c", field::assetC},
                {"d", field::assetD}, {"e", field::assetE},         {"f", field::assetF},
                {"g", field::assetG}, {"fighters", field::fighters}};
            // The assets were explained before the real run and the fields are read after it, so
            // equality also shows that the run leaves these fields alone.
            for (const auto& [key, offset] : fields) {
                EXPECT_EQ(assets[key].get<std::int32_t>(), playerField(players, n, offset))
                    << n << " " << key;
            }
            // Only D, E and F take their weights from the document. The factors 4 and 50 are
            // fixed, and the fighters on board count once each.
            const auto& w = document["weights"];
            EXPECT_EQ(bits(base["termAB"]), 4u * (bits(assets["a"]) + bits(assets["b"])));
            EXPECT_EQ(bits(base["termCG"]), 50u * (bits(assets["c"]) + bits(assets["g"])));
            EXPECT_EQ(bits(base["termD"]), bits(w["d"]) * bits(assets["d"]));
            EXPECT_EQ(bits(base["termE"]), bits(w["e"]) * bits(assets["e"]));
            EXPECT_EQ(bits(base["termF"]), bits(w["f"]) * bits(assets["f"]));
            EXPECT_EQ(bits(base["termFighters"]), bits(assets["fighters"]));
            EXPECT_EQ(static_cast<std::int32_t>(sum), base["sum"].get<std::int32_t>()) << n;
            // A computed value is the base plus what every sector added.
            if (p["ranked"] && !p["exempt"] && p["value"] != -5 && base["sum"] >= 0) {
                // Three kinds of player are left out, because their value is not a sum: an
                // unranked one has -1, an exempt one 0, and a negative result is replaced by -5.
                // For an ordinary one, a base of 450 with sectors adding 100 and 10 gives 560.
                for (const auto& sector : p["bonus"]) {
                    sum += static_cast<std::uint32_t>(sector["added"].get<std::int32_t>());
                }
                EXPECT_EQ(static_cast<std::int32_t>(sum), p["value"].get<std::int32_t>()) << n;
            }
        }
        EXPECT_EQ(ranked, linkedOrder(players));
    }
}

// Makes sure the wrap-around world does what it was built for. If its numbers no longer wrapped,
// the other tests that use it would still pass but would test less.
TEST(Explain, TheWrapAroundWorldWraps) {
    test::TempDir dir;
    wrapAroundWorld().writeTo(dir.path());
    const auto explained = test::runQmrankIn(
        dir.path(), test::withArguments({"--explain", "--json", "40", "41", "42", "43"}));
    const json players = json::parse(explained.out)["players"];
    ASSERT_EQ(players.size(), 4u);
    for (const auto& p : players) {
        // Either sign is enough because the players wrap at different points. The base of player
        // 43, 2,147,480,000, still fits, and only the fighter bonus takes it past the limit, so it
        // shows up by its value of -5. Player 41 wraps in the base and ends with a positive value.
        EXPECT_TRUE(p["base"]["wrapped"].get<bool>() || p["value"] == -5) << p["player"];
    }
}

TEST(Views, AMistypedOptionNeverRunsTheJob) {
    test::TempDir dir;
    world::demoWorld().writeTo(dir.path());
    // One snapshot serves all the command lines, since a refused one must not change anything for
    // the next.
    const auto before = test::snapshot(dir.path());
    for (const auto& line : test::RefusedCommandLines) {
        // The first word alone may be the same on several lines, so the number of words is added
        // to help tell them apart in a failure.
        SCOPED_TRACE(line.words[0] + " " + std::to_string(line.words.size()));
        const auto result = test::runQmrankIn(dir.path(), test::withArguments(line.words));
        // 64 is the customary exit status for a wrong command line (EX_USAGE). Standard output
        // must stay empty, so that nobody takes a refusal for a report.
        EXPECT_EQ(result.status, 64);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, "qmrank: " + line.problem + " (see qmrank --help)\n");
        EXPECT_EQ(test::snapshot(dir.path()), before);
    }
    // Here the option is right and the player is not: no ship is called zzzz. This too must end
    // with 64, and the message must quote the word that matched nothing.
    const auto nobody = test::runQmrankIn(dir.path(), test::withArguments({"--explain", "zzzz"}));
    EXPECT_EQ(nobody.status, 64);
    EXPECT_NE(nobody.err.find("'zzzz'"), std::string::npos);
    EXPECT_EQ(test::snapshot(dir.path()), before);
}

// Ships of every kind: a bonus over two sectors, one of them by an owner
// taken modulo 256; exempt; not active; wrapped to -5 with both type flags;
// not ranked.
// The links a run leaves in a game whose every player it valued at 0: one
// list, in player-number order, so that every value the file holds counts
// on the board before.
void listedAtZero(world::World& w) {
    // Each player points to the next number and 80 ends the list with -1. A player's earlier rank
    // is therefore its number less 1: player 6 was at rank 5, as the expected texts below show.
    for (int p = 2; p <= 80; ++p) {
        writeInt32(w.players[static_cast<std::size_t>(p)], field::nextRanked, p < 80 ? p + 1 : -1);
    }
}

world::World storyWorld() {
    world::World w;
    // The three numbers after the first line are the weights of D, E and F. They appear in the
    // explanations as 10, -2 and 3, so the last one is read with its dollar sign.
    w.weights = "x\r\n10\r\n-2\r\n$3\r\n";
    // Bob's base is 4 x 100 for the first term plus 10 x 5 for asset D, 450 in all. The fighters
    // in sectors 10 and 14 below bring him to 560.
    auto& bob = w.rankedPlayer(2, 100);
    setShipName(bob, "Bob");
    writeInt32(bob, field::assetD, 5);
    writeInt32(bob, field::team, 3);
    bob.bytes[field::isFed] = 1;
    auto& exempt = w.rankedPlayer(4, 1000);
    setShipName(exempt, "Exempt One");
    writeInt32(exempt, field::exempt, 1);
    // Rover has no assets, so its value comes from the 480 fighters on board alone. Being inactive
    // costs it the sector bonus but not its base value or its place.
    auto& rover = w.rankedPlayer(5, 0);
    setShipName(rover, "Rover");
    rover.bytes[field::active] = 0;
    writeInt32(rover, field::fighters, 480);
    writeInt32(rover, field::team, -1);
    // 4 x 536,870,912 is 2^31, which reads as -2,147,483,648, so the value becomes -5. The one
    // fighter posted for this player in sector 13 then shows up as +0.
    auto& wrapper = w.rankedPlayer(6, 536870912);
    setShipName(wrapper, "Wrapper");
    wrapper.bytes[field::isFed] = 1;
    wrapper.bytes[field::isKlng] = 1;
    writeInt32(wrapper, field::team, 2);
    auto& unranked = w.rankedPlayer(7, 5);
    setShipName(unranked, "Unranked");
    // One negative asset is enough to keep a player off the list, whatever the rest would add up
    // to.
    writeInt32(unranked, field::assetB, -3);
    // No expected text names this player, yet the ranks depend on it. It has a higher number than
    // Wrapper and goes in front of the -5, so the list runs Zero, Wrapper, Bob, Rover, Exempt One.
    // Without it, each of the others would move up a place.
    setShipName(w.rankedPlayer(8, 0), "Zero");
    w.postFighters(10, 2, 20);
    // Owner 258 is 256 + 2, so its low 8 bits name player 2 and Bob gets 5 x 2 = 10 for these
    // fighters.
    w.postFighters(14, 258, 2);
    // These fighters and those in sector 12 belong to an exempt and an inactive player. They add
    // nothing, and the explanations have to say so.
    w.postFighters(11, 4, 50);
    w.postFighters(12, 5, 10);
    w.postFighters(13, 6, 1);
    listedAtZero(w);
    return w;
}

// The expected texts are written out in full, so any change to the wording, the spacing or the
// order of the lines has to be made here as well.
TEST(Explain, OnePlayerOfEachKindWhole) {
    const std::string weights = "Weights from warcond.dat: D 10, E -2, F 3\n\n";
    // The first of each pair is what goes on the command line. Together they cover the ways to ask
    // for a player: by number, by the start of the name, and in other letter case.
    const std::pair<const char*, std::string> cases[] = {
        {"2", "Player 2: Bob (team 3, FED)\n"
              "  rank 3 with 560; before this run 0, rank 1\n"
              "  base value 450:\n"
              "    4 x (A + B)                        400\n"
              "    50 x (C + G)                         0\n"
              "    10 x D                              50\n"
              "    -2 x E                               0\n"
              "    3 x F                                0\n"
              "    fighters on board                    0\n"
              "  fighter bonus, 5 per fighter:\n"
              "    sector 10                  20 fighters  +100 = 550\n"
              "    sector 14                   2 fighters  +10 = 560\n"
              "  - sector 14: owner 258 counts as player 2 (only its low 8 bits are kept)\n"},
        {"Exempt", "Player 4: Exempt One (team 0, ROM)\n"
                   "  exempt: place 5 in the list, value 0, no row; before this run 0, no row\n"
                   "  - exempt: valued at 0, with no fighter bonus and no row in the bulletin\n"
                   "  - the fighters in 1 sector(s) credited to this player earn nothing\n"},
        {"rover", "Player 5: Rover (team NONE, ROM)\n"
                  "  rank 4 with 480; before this run 0, rank 4\n"
                  "  base value 480:\n"
                  "    4 x (A + B)                          0\n"
                  "    50 x (C + G)                         0\n"
                  "    10 x D                               0\n"
                  "    -2 x E                               0\n"
                  "    3 x F                                0\n"
                  "    fighters on board                  480\n"
                  "  - no fighter bonus: the ship is not active\n"
                  "  - the fighters in 1 sector(s) credited to this player earn nothing\n"},
        {"6", "Player 6: Wrapper (team 2, FED and KLNG)\n"
              "  rank 2 with -5; before this run 0, rank 5\n"
              "  base value -2,147,483,648:\n"
              "    4 x (A + B)             -2,147,483,648\n"
              "    50 x (C + G)                         0\n"
              "    10 x D                               0\n"
              "    -2 x E                               0\n"
              "    3 x F                                0\n"
              "    fighters on board                    0\n"
              "  fighter bonus, 5 per fighter:\n"
              "    sector 13                   1 fighter   +0 = -5\n"
              "  - the base value wrapped around: its terms add up to 2,147,483,648, kept\n"
              "    modulo 2^32 as -2,147,483,648\n"
              "  - the base value came out negative, so the value is -5\n"
              "  - -5 goes to the head of the list when it is inserted; every ranked player\n"
              "    numbered above it then goes in front of it, so it stands at place 2\n"
              "  - both FED and KLNG are set: the row ends in FED, and a line of its own holds\n"
              "    KLNG\n"},
        {"7", "Player 7: Unranked (team 0, ROM)\n"
              "  not ranked; before this run 0, rank 6\n"
              "  - not ranked: asset B is negative (-3)\n"},
    };
    // One directory is enough for all the cases, because explaining a player leaves the game as it
    // is.
    test::TempDir dir;
    storyWorld().writeTo(dir.path());
    for (const auto& [who, expected] : cases) {
        SCOPED_TRACE(who);
        const auto explained =
            test::runQmrankIn(dir.path(), test::withArguments({"--explain", who}));
        EXPECT_EQ(explained.status, 0);
        EXPECT_EQ(explained.out, weights + expected);
    }
    // Several: a table, in ranked order whatever order they were asked in.
    const auto table =
        test::runQmrankIn(dir.path(), test::withArguments({"--explain", "7", "Bob", "wrap"}));
    // Asked for as 7, Bob and wrap, the players come out as Wrapper, Bob and Unranked: ranked ones
    // by rank, then the one without a rank, which shows a dash and the value -1. The last column
    // is the rank before this run.
    EXPECT_EQ(
        table.out,
        weights +
            "Rank  Player  Ship                                                   Value  Was\n"
            "   2       6  Wrapper                                                   -5    5\n"
            "      - the base value wrapped around: its terms add up to 2,147,483,648, kept\n"
            "        modulo 2^32 as -2,147,483,648\n"
            "      - the base value came out negative, so the value is -5\n"
            "      - -5 goes to the head of the list when it is inserted; every ranked player\n"
            "        numbered above it then goes in front of it, so it stands at place 2\n"
            "      - both FED and KLNG are set: the row ends in FED, and a line of its own\n"
            "        holds KLNG\n"
            "   3       2  Bob                                                      560    1\n"
            "      - sector 14: owner 258 counts as player 2 (only its low 8 bits are kept)\n"
            "   -       7  Unranked                                                  -1    6\n"
            "      - not ranked: asset B is negative (-3)\n");
}

// The rows of an explanation table, after its heading, without the notes
// on the lines under them.
std::vector<std::string> tableRows(const std::string& out) {
    std::vector<std::string> rows;
    // The search starts with the line break in front of the heading, so the same words in the
    // middle of a line are not taken for it.
    std::size_t at = out.find("\nRank  Player");
    // At the start of each round, at stands on the line break before the next line. The table ends
    // at an empty line or at the end of the text.
    for (at = out.find('\n', at + 1); at != std::string::npos && at + 1 < out.size();) {
        const std::size_t end = out.find('\n', at + 1);
        const std::string line = out.substr(at + 1, end - at - 1);
        if (line.empty()) {
            break;
        }
        // Notes are indented by at least six blanks. A row cannot start that way, because its
        // rank, or the dash in its place, ends in the fourth column.
        if (!line.starts_with("      ")) {
            rows.push_back(line);
        }
        at = end;
    }
    return rows;
}

// Compares the views with the file itself: the expected number of rows is counted from the
// records, not written into the test.
TEST(Explain, TheTableShowsThePlayersThatExistAndAllEverySlot) {
    test::TempDir dir;
    world::demoWorld().writeTo(dir.path());
    const auto players = test::readFile(dir / "PLAYER.QM");
    std::size_t existing = 0;
    for (int p = 2; p <= 80; ++p) {
        // A slot counts as a player when its owner field is not 0. The comparison adds 1 or 0.
        existing += playerField(players, p, field::owner) != 0;
    }
    // If every slot were taken, the table with --all and the one without would have the same rows,
    // and the test could not tell them apart.
    ASSERT_LT(existing, 79u) << "the demo has empty slots to leave out";
    const auto shown = test::runQmrankIn(dir.path(), test::withArguments({"--explain"}));
    ASSERT_EQ(shown.status, 0);
    const auto rows = tableRows(shown.out);
    EXPECT_EQ(rows.size(), existing);
    for (const auto& row : rows) {
        EXPECT_EQ(row.find("the owner field is 0"), std::string::npos) << row;
    }
    const auto all = test::runQmrankIn(dir.path(), test::withArguments({"--explain", "--all"}));
    // 79 is the number of slots from 2 to 80, whether or not a player is in them.
    EXPECT_EQ(tableRows(all.out).size(), 79u);
    const auto document = json::parse(
        test::runQmrankIn(dir.path(), test::withArguments({"--explain", "--json"})).out);
    EXPECT_EQ(document["players"].size(), existing);
}

// Columns as a terminal shows them: one a character, however many bytes
// its UTF-8 takes.
std::size_t columnsOf(const std::string& text) {
    // In UTF-8 every byte after the first of a character has the form 10xxxxxx, so counting the
    // other bytes counts characters. The smiley U+263A is E2 98 BA, and only E2 counts. This takes
    // each character to be one column wide.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

TEST(Explain, NamesOfFortyFiveCharactersKeepTheTableAligned) {
    world::World w;
    w.weights = "x\r\n1\r\n1\r\n1\r\n";
    // 44 letters and one control byte make 45 characters. The values are easy to follow, as only
    // the first term counts: 4 x 100 = 400, 4 x 7 = 28 and 4 x 5 = 20.
    setShipName(w.rankedPlayer(2, 100), std::string(44, 'W') + "\x01"); // ends in a smiley
    setShipName(w.rankedPlayer(3, 7), "Zo\x89 \x01\xB2");               // "Zoë ☺▓"
    setShipName(w.rankedPlayer(4, 5), "");
    listedAtZero(w);
    test::TempDir dir;
    w.writeTo(dir.path());
    const auto shown = test::runQmrankIn(dir.path(), test::withArguments({"--explain"}));
    ASSERT_EQ(shown.status, 0);
    const std::string header = shown.out.substr(shown.out.find("Rank  Player"));
    // The heading is plain ASCII, so this byte position is also a column. The 5 is the length of
    // "Value".
    const std::size_t valueEnd = header.find("Value") + 5;
    const auto rows = tableRows(shown.out);
    ASSERT_EQ(rows.size(), 3u);
    for (const auto& row : rows) {
        // Each value ends under the end of "Value", and nothing else of the
        // row comes before it but the name.
        const std::size_t nameEnd = row.find("   ", 14);
        // The name starts at byte 14 and ends at the first run of three blanks, which none of
        // these names contains. After it come the padding, the value and a blank, so end is the
        // position just behind the value.
        const std::size_t end = row.find(' ', row.find_first_not_of(' ', nameEnd));
        // The positions in the row are byte offsets, and a glyph takes several bytes. Only
        // columnsOf makes them comparable with the column in the heading.
        EXPECT_EQ(columnsOf(row.substr(0, end)), valueEnd) << row;
    }
    // A name of 45 characters is followed by the value's 15 columns; its
    // note goes on a line of its own.
    EXPECT_EQ(rows[0], "   1       2  " + std::string(44, 'W') + "\u263A" + std::string(12, ' ') +
                           "400    1");
    // This name is 6 columns wide, so 39 blanks fill it up to 45. Another 13 and the two digits of
    // 28 make the 15 columns of the value, just as 12 blanks and 400 do in the row above.
    EXPECT_EQ(rows[1],
              "   2       3  Zo\u00EB \u263A\u2593" + std::string(39 + 13, ' ') + "28    2");
    EXPECT_NE(shown.out.find("\n      - the name column is 48 characters, more than its 27: Team "
                             "and Type move\n        right\n"),
              std::string::npos);
    // Every line of the table, of each player's breakdown and of the dry
    // run's report fits a terminal of 80 columns.
    std::vector<std::string> views{shown.out};
    for (const char* player : {"2", "3", "4"}) {
        views.push_back(
            test::runQmrankIn(dir.path(), test::withArguments({"--explain", player})).out);
    }
    views.push_back(test::runQmrankIn(dir.path(), test::withArguments({"--dry-run"})).out);
    for (const auto& view : views) {
        std::istringstream lines(view);
        // getline drops only the line feed. The dry run's lines end in CR LF, so their carriage
        // return is still there and counts as a column.
        for (std::string line; std::getline(lines, line);) {
            EXPECT_LE(columnsOf(line), 80u) << line;
        }
    }
}

// The environment's locale variables, set for one case and put back after.
class LocaleScope {
  public:
    // All three variables are saved and cleared before the given ones are set, so a case describes
    // the whole locale and nothing from the caller's environment gets through. Only these three
    // are put back later, so values should name no others.
    explicit LocaleScope(const std::vector<std::pair<const char*, const char*>>& values) {
        for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
            const char* value = std::getenv(name);
            // The text is copied because the pointer from getenv may no longer be valid once the
            // variable is changed. An empty optional records that the variable was not set at all.
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            ::unsetenv(name);
        }
        for (const auto& [name, value] : values) {
            ::setenv(name, value, 1);
        }
    }
    ~LocaleScope() {
        // A variable that was not set before is removed again and not set to an empty string,
        // since the two are different states of the environment.
        for (const auto& [name, value] : saved_) {
            value ? ::setenv(name, value->c_str(), 1) : ::unsetenv(name);
        }
    }
    // A copy would restore the environment a second time when it is destroyed, possibly in the
    // middle of another scope.
    LocaleScope(const LocaleScope&) = delete;
    LocaleScope& operator=(const LocaleScope&) = delete;

  private:
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// What qmrank writes to a terminal: its standard output is a pseudo-
// terminal in raw mode, so that the bytes arrive as they were written.
std::string onTerminal(const std::filesystem::path& dir, std::vector<std::string> arguments) {
    // Returns everything the program wrote to the terminal. O_NOCTTY keeps the pseudo-terminal
    // from becoming the controlling terminal of the test program.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    // The other end can be opened only after grantpt and unlockpt have been called, in this order.
    EXPECT_EQ(::grantpt(master), 0);
    EXPECT_EQ(::unlockpt(master), 0);
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    EXPECT_GE(terminal, 0);
    // The mode is set before the program starts. By default a terminal turns each line feed into
    // CR LF on output, which would hide the line ends the program really wrote.
    termios mode{};
    ::tcgetattr(terminal, &mode);
    ::cfmakeraw(&mode);
    ::tcsetattr(terminal, TCSANOW, &mode);
    // Standard error goes to /dev/null, so that progress lines and warnings do not mix with the
    // text under test.
    const int quiet = ::open("/dev/null", O_WRONLY);
    const int pid =
        test::startQmrank(dir, terminal, quiet, test::withArguments(std::move(arguments)));
    ::close(terminal);
    ::close(quiet);
    // The test's own descriptor of the terminal has to be closed by now. Otherwise the terminal
    // would stay open after the program ends, and the loop below would wait for ever.
    std::string shown;
    char buffer[4096];
    // When the last user of the terminal is gone, read returns an error or 0, and either ends the
    // loop.
    for (ssize_t got; (got = ::read(master, buffer, sizeof buffer)) > 0;) {
        shown.append(buffer, static_cast<std::size_t>(got));
    }
    // The program is waited for only after its output has been read. With a long report it could
    // block on a full terminal buffer and never exit if nobody were reading.
    EXPECT_EQ(test::waitFor(pid), 0);
    ::close(master);
    return shown;
}

// The control bytes left in a terminal's text but for its CR LF line ends
// and the colour sequences of the coloured report's heading.
std::string strayControls(std::string text) {
    // Only colour sequences, which end in m, are taken out. A sequence such as the one that clears
    // the screen keeps its escape byte and is reported, and so is a line feed without its carriage
    // return.
    text = std::regex_replace(text, std::regex("\r\n|\x1b\\[[0-9;]*m"), "");
    std::string stray;
    // The cast matters where char is signed: the bytes of a UTF-8 glyph would be negative there
    // and would count as less than 0x20.
    std::copy_if(text.begin(), text.end(), std::back_inserter(stray),
                 [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == '\x7f'; });
    return stray;
}

// On a terminal whose locale is UTF-8 the dry run shows the report's
// glyphs, as the --utf8 page has them, with the report's CR LF; on any
// other terminal its CP437 bytes, a name's control bytes each shown as '?'
// (a caller chooses the name: it must not clear the screen or break a row);
// into a file or a pipe its bytes as the run writes them.
TEST(DryRun, ShowsGlyphsOnAUtf8TerminalAndTheReportsBytesElsewhere) {
    world::World w;
    w.weights = "x\r\n1\r\n1\r\n1\r\n";
    setShipName(w.rankedPlayer(2, 100), "K\x94nig \x01"); // "König ☺"
    setShipName(w.rankedPlayer(3, 7), "Ace");
    setShipName(w.rankedPlayer(4, 5), "\x1b[2J\r\nX\x7f"); // clears the screen, breaks the row
    test::TempDir dir;
    w.writeTo(dir.path());
    // Here the output goes into a pipe, so these are the report's own bytes. Both texts expected
    // on a terminal are checked against this same report.
    const std::string bytes = test::runQmrankIn(dir.path(), test::withArguments({"--dry-run"})).out;
    ASSERT_NE(bytes.find("K\x94nig \x01 #2"), std::string::npos);
    ASSERT_NE(bytes.find("\x1b[2J\r\nX\x7f #4"), std::string::npos);
    std::string questioned = bytes;
    // The counts 10 and 11 are the lengths of the texts searched for, and each replacement is just
    // as long, so the columns do not shift. The byte 0x94 stays as it is, because only control
    // bytes become question marks.
    questioned.replace(questioned.find("K\x94nig \x01 #2"), 10, "K\x94nig ? #2");
    questioned.replace(questioned.find("\x1b[2J\r\nX\x7f #4"), 11, "?[2J??X? #4");
    ASSERT_EQ(
        test::runQmrankIn(dir.path(), test::withArguments({"--dry-run", "--utf8", "page.txt"}))
            .status,
        0);
    std::string glyphs;
    for (const auto byte : test::readFile(dir / "page.txt")) {
        const char c = static_cast<char>(byte);
        // The page ends its lines in a plain line feed while the terminal gets CR LF, so the line
        // ends are converted before the two are compared.
        glyphs += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    ASSERT_NE(glyphs.find("K\u00F6nig \u263A #2"), std::string::npos);
    // The control bytes of the name have glyphs of their own in CP437: escape is an arrow, CR a
    // note, LF a circle in a block and DEL a house.
    ASSERT_NE(glyphs.find("\u2190[2J\u266A\u25D9X\u2302 #4"), std::string::npos);
    // The cases follow the usual precedence of LC_ALL over LC_CTYPE over LANG. They also cover the
    // spelling utf8, a modifier after the encoding, and no variable at all, which means the C
    // locale.
    const struct {
        std::vector<std::pair<const char*, const char*>> locale;
        bool utf8;
    } cases[] = {
        {{{"LANG", "C.UTF-8"}}, true},
        {{{"LANG", "en_GB.utf8"}}, true},
        {{{"LC_CTYPE", "de_DE.UTF-8@euro"}, {"LANG", "C"}}, true},
        {{{"LC_ALL", "C"}, {"LANG", "C.UTF-8"}}, false},
        {{{"LANG", "en_US.ISO-8859-1"}}, false},
        {{{"LANG", "POSIX"}}, false},
        {{}, false},
    };
    // Taken once, before any case sets a locale, and compared again under each one: what goes into
    // a pipe must not depend on the locale.
    const std::string ansiBytes =
        test::runQmrankIn(dir.path(), test::withArguments({"--dry-run", "--ansi"})).out;
    ASSERT_NE(ansiBytes.find("\x1b[2J\r\nX\x7f #4"), std::string::npos);
    for (const auto& [locale, utf8] : cases) {
        // The scope has to be made before the programs of this round are started, and it ends with
        // the round, so each case begins from the caller's own environment.
        const LocaleScope scope(locale);
        SCOPED_TRACE(locale.empty() ? "no locale" : locale.front().second);
        EXPECT_EQ(onTerminal(dir.path(), {"--dry-run"}), utf8 ? glyphs : questioned);
        EXPECT_EQ(test::runQmrankIn(dir.path(), test::withArguments({"--dry-run"})).out, bytes)
            << "into a pipe";
        // The coloured report keeps its heading's colour sequences, and
        // shows the name as the plain one does.
        const std::string ansi = onTerminal(dir.path(), {"--dry-run", "--ansi"});
        // The name's escape byte is shown as a glyph or a question mark, so an escape sequence
        // found here can only come from the report itself.
        EXPECT_NE(ansi.find("\x1b["), std::string::npos);
        EXPECT_EQ(strayControls(ansi), "");
        EXPECT_NE(ansi.find(utf8 ? "\u2190[2J\u266A\u25D9X\u2302 #4" : "?[2J??X? #4"),
                  std::string::npos);
        EXPECT_NE(ansi.find(utf8 ? "K\u00F6nig \u263A #2" : "K\x94nig ? #2"), std::string::npos);
        EXPECT_EQ(test::runQmrankIn(dir.path(), test::withArguments({"--dry-run", "--ansi"})).out,
                  ansiBytes)
            << "into a pipe";
        // The explanations are UTF-8 wherever they go, each byte of a name
        // its glyph: their only control bytes are their line ends.
        for (const std::vector<std::string>& view :
             {std::vector<std::string>{"--explain"}, {"--explain", "4"}}) {
            // Both views include player 4, whose name holds the control bytes, so the glyphs must
            // turn up in the table as well as in the breakdown.
            const std::string explained = onTerminal(dir.path(), view);
            EXPECT_NE(explained.find("\u2190[2J\u266A\u25D9X\u2302"), std::string::npos);
            // The explanations end their lines in a plain line feed, which strayControls does not
            // take out. What is left must therefore be exactly one line feed for each line.
            EXPECT_EQ(
                strayControls(explained),
                std::string(static_cast<std::size_t>(std::ranges::count(explained, '\n')), '\n'))
                << view.back();
        }
    }
    // Checks the two expected texts themselves, so that the comparisons above cannot succeed with
    // a control byte on both sides.
    EXPECT_EQ(strayControls(glyphs), "");
    EXPECT_EQ(strayControls(questioned), "");
}

TEST(Explain, NamesTheWeightsFileItRead) {
    test::TempDir dir;
    world::demoWorld().writeTo(dir.path());
    // Changes only the letter case of the name. The weights must still be found, and both views
    // must give the name as it is in the directory, not as the program would spell it.
    std::filesystem::rename(dir / "warcond.dat", dir / "WARCOND.DAT");
    const auto shown = test::runQmrankIn(dir.path(), test::withArguments({"--explain", "2"}));
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_TRUE(shown.out.starts_with("Weights from WARCOND.DAT: D ")) << shown.out;
    const auto document = json::parse(
        test::runQmrankIn(dir.path(), test::withArguments({"--explain", "--json", "2"})).out);
    EXPECT_EQ(document["weightsFile"], "WARCOND.DAT");
}

} // namespace
} // namespace qm
