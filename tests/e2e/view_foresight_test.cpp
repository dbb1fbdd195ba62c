// The dry run foretells the real run where the game's directory or the page
// names are unusual: a directory that can be entered but not listed, and a
// page named by another path to a report that does not exist yet. Each case
// is tried in two copies of one game, a dry run in one and the real run in
// the other, and the two must agree in status, message and what is left.
#include "program.h"
#include "test_world.h"

#include <chrono>
#include <cstdlib>
#include <future>
#include <gtest/gtest.h>
#include <thread>
#include <unistd.h>

namespace qm {
namespace {

constexpr uid_t Nobody = 65534;

// The directory and all in it made the user's own, so that the user's
// modes, not root's power, decide what a run may do.
void giveToNobody(const std::filesystem::path& dir) {
    ASSERT_EQ(::chown(dir.c_str(), Nobody, Nobody), 0);
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        ASSERT_EQ(::lchown(entry.path().c_str(), Nobody, Nobody), 0);
    }
}

// The names in a snapshot, to say which files differ without every byte.
std::string namesIn(const test::Snapshot& files) {
    std::string names;
    for (const auto& [name, bytes] : files) {
        names += name + " (" + std::to_string(bytes.size()) + " bytes) ";
    }
    return names;
}

void expectUnchanged(const std::filesystem::path& dir, const test::Snapshot& before) {
    const auto now = test::snapshot(dir);
    EXPECT_TRUE(now == before) << "the dry run changed the game: now " << namesIn(now)
                               << "; before " << namesIn(before);
}

struct Agreement {
    test::ProgramResult dry, real;
};

// The dry run in viewed and the real run in real, with the same arguments:
// the same status, the message the real run printed, or on success the
// rankings.txt it wrote; the dry run changes nothing in viewed.
Agreement expectTheDryRunForetells(const test::TempDir& viewed, const test::TempDir& real,
                                   test::ProgramOptions options) {
    Agreement result;
    result.real = test::runQmrankIn(real.path(), options);
    const auto before = test::snapshot(viewed.path());
    options.arguments.insert(options.arguments.begin(), "--dry-run");
    result.dry = test::runQmrankIn(viewed.path(), options);
    EXPECT_EQ(result.dry.status, result.real.status) << result.dry.err;
    if (result.real.status == 0) {
        EXPECT_EQ(result.dry.out, test::textOf(test::readFile(real / "rankings.txt")));
    } else {
        EXPECT_EQ(result.dry.out, result.real.out);
    }
    expectUnchanged(viewed.path(), before);
    return result;
}

TEST(Foresight, ADirectoryThatCanBeEnteredButNotListed) {
    const auto nobody = test::unprivilegedRun();
    if (!nobody || ::geteuid() != 0) {
        GTEST_SKIP() << "needs root and setpriv, to give the game to another user";
    }
    const auto world = world::randomWorld(7);
    test::TempDir reference;
    world.writeTo(reference.path());
    ASSERT_EQ(test::runQmrankIn(reference.path()).status, 0);
    const auto players = test::readFile(reference / "PLAYER.QM");

    const std::vector<std::uint8_t> old(3000, 'o');
    const struct {
        const char* what;
        std::function<void(const std::filesystem::path&)> prepare;
        int status;
    } cases[] = {
        {"no reports yet", [](const auto&) {}, 0},
        {"old reports as spelt",
         [&](const auto& dir) {
             test::writeBytes(dir / "rankings.ans", old);
             test::writeBytes(dir / "rankings.txt", old);
         },
         0},
        // Without the listing no other case is found: the game file is
        // missing, and nothing is written.
        {"the player file in other case",
         [](const auto& dir) { std::filesystem::rename(dir / "PLAYER.QM", dir / "player.qm"); }, 2},
        // The old report is not found either; it is left as it was and a
        // report under the name as spelt is made beside it.
        {"an old report in other case",
         [&](const auto& dir) { test::writeBytes(dir / "RANKINGS.TXT", old); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir viewed, real;
        for (const auto* dir : {&viewed, &real}) {
            world.writeTo(dir->path());
            c.prepare(dir->path());
            giveToNobody(dir->path());
            std::filesystem::permissions(dir->path(), std::filesystem::perms(0311));
        }
        const auto before = test::snapshot(real.path());
        const auto agreed = expectTheDryRunForetells(viewed, real, *nobody);
        EXPECT_EQ(agreed.real.status, c.status) << agreed.real.out;
        for (const auto& [name, bytes] : before) {
            const auto now = test::readFile(real / name);
            if (name == "PLAYER.QM") {
                EXPECT_EQ(now, c.status == 0 ? players : bytes) << name;
            } else if (!name.starts_with("rankings")) {
                EXPECT_EQ(now, bytes) << name;
            }
        }
        if (std::filesystem::exists(real / "RANKINGS.TXT")) {
            EXPECT_EQ(test::readFile(real / "RANKINGS.TXT"), old);
        }
        std::filesystem::permissions(viewed.path(), std::filesystem::perms(0755));
        std::filesystem::permissions(real.path(), std::filesystem::perms(0755));
    }
}

TEST(Foresight, APageNamedByAnotherPathToAReportNotMadeYet) {
    const struct {
        const char* option;
        std::function<std::string(const std::filesystem::path&)> name;
        const char* location;
        int status = 5;
    } cases[] = {
        {"--html", [](const auto& dir) { return (dir / "rankings.ans").string(); }, "0005:0015"},
        {"--utf8",
         [](const auto& dir) { return "../" + dir.filename().string() + "/rankings.txt"; },
         "0005:0016"},
        {"--utf8", [](const auto&) { return ".//rankings.txt"; }, "0005:0016"},
        {"--html", [](const auto&) { return "./rankings.ans"; }, "0005:0015"},
        {"--html", [](const auto&) { return "rankings.ans"; }, "0005:0015"},
        // By the page's time rankings.txt is a file, so no directory: the
        // path is refused as the run looks at it, before the game changes.
        {"--utf8", [](const auto&) { return "rankings.txt/"; }, "0005:0016", 3},
        {"--html", [](const auto&) { return "rankings.ans/page.html"; }, "0005:0015", 3},
    };
    for (const auto& c : cases) {
        test::TempDir viewed, real;
        SCOPED_TRACE(std::string(c.option) + " " + c.name(real.path()));
        world::demoWorld().writeTo(viewed.path());
        world::demoWorld().writeTo(real.path());
        test::ProgramOptions options;
        options.arguments = {c.option, c.name(real.path())};
        const auto game = test::snapshot(real.path());
        const auto realRun = test::runQmrankIn(real.path(), options);
        EXPECT_EQ(realRun.status, c.status);
        EXPECT_TRUE(test::snapshot(real.path()) == game) << "the refused run changed the game";
        EXPECT_EQ(realRun.out, "Runtime error 00" + std::to_string(c.status) + " at " +
                                   std::string(c.location) + ".\r\n");

        const auto before = test::snapshot(viewed.path());
        options.arguments = {"--dry-run", c.option, c.name(viewed.path())};
        const auto dry = test::runQmrankIn(viewed.path(), options);
        EXPECT_EQ(dry.status, c.status);
        EXPECT_EQ(dry.out, realRun.out);
        EXPECT_NE(dry.err.find("the run would stop looking at where the "), std::string::npos)
            << dry.err;
        expectUnchanged(viewed.path(), before);
    }
}

// An append-only or immutable file refuses an open for writing, even to
// root, whatever its mode; the dry run reads the flags to foretell it, and
// both name the attribute as the cause.
TEST(Foresight, AppendOnlyAndImmutableFiles) {
    const std::string AppendOnly =
        " is append-only (lsattr shows the attribute a): no one may change it but at its end, "
        "root neither.\n";
    const std::string Immutable =
        " is immutable (lsattr shows the attribute i): no one may change it, root neither.\n";
    const struct {
        const char* file;
        const char* flag;
        const char* message;
        std::string words; // the last two lines of the real run
        std::vector<std::string> arguments = {};
    } cases[] = {
        {"PLAYER.QM", "+a", "Runtime error 005 at 0001:0001.\r\n",
         "qmrank: stopped opening PLAYER.QM: PLAYER.QM" + AppendOnly +
             "qmrank: take the attribute off with chattr -a PLAYER.QM, and run again.\n"},
        {"PLAYER.QM", "+i", "Runtime error 005 at 0001:0001.\r\n",
         "qmrank: stopped opening PLAYER.QM: PLAYER.QM" + Immutable +
             "qmrank: take the attribute off with chattr -i PLAYER.QM, and run again.\n"},
        {"SECTOR.QM", "+a", "Runtime error 005 at 0001:0002.\r\n",
         "qmrank: stopped opening SECTOR.QM: SECTOR.QM" + AppendOnly +
             "qmrank: take the attribute off with chattr -a SECTOR.QM, and run again.\n"},
        {"rankings.txt", "+a", "Runtime error 005 at 0005:0002.\r\n",
         "qmrank: stopped creating rankings.txt: rankings.txt" + AppendOnly +
             "qmrank: take the attribute off with chattr -a rankings.txt, and run again.\n"},
        {"rankings.ans", "+i", "Runtime error 005 at 0005:0001.\r\n",
         "qmrank: stopped creating rankings.ans: rankings.ans" + Immutable +
             "qmrank: take the attribute off with chattr -i rankings.ans, and run again.\n"},
        {"page.html",
         "+i",
         "Runtime error 005 at 0005:0008.\r\n",
         "qmrank: stopped writing the web page, after the reports and PLAYER.QM are complete: "
         "the --html file 'page.html'" +
             Immutable +
             "qmrank: take the attribute off with chattr -i 'page.html', and run again.\n",
         {"--html", "page.html"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.flag);
        test::TempDir viewed, real;
        bool flagged = true;
        for (const auto* dir : {&viewed, &real}) {
            world::demoWorld().writeTo(dir->path());
            if (!std::filesystem::exists(dir->path() / c.file)) {
                test::writeBytes(dir->path() / c.file, {'o'});
            }
            flagged = test::chattr(dir->path() / c.file, c.flag) && flagged;
        }
        if (!flagged) {
            for (const auto* dir : {&viewed, &real}) {
                test::chattr(dir->path() / c.file, "-ai");
            }
            GTEST_SKIP() << "chattr " << c.flag << " failed: the file system of " << viewed.path()
                         << " keeps no such flag";
        }
        const auto agreed =
            expectTheDryRunForetells(viewed, real, test::withArguments(c.arguments));
        EXPECT_EQ(agreed.real.out, c.message);
        EXPECT_TRUE(agreed.real.err.ends_with(c.words)) << agreed.real.err;
        std::string foreseen = c.words;
        for (const auto& [from, to] :
             {std::pair<std::string, std::string>{"qmrank: stopped",
                                                  "qmrank --dry-run: the run would stop"},
              {"\nqmrank: ", "\nqmrank --dry-run: "}}) {
            foreseen.replace(foreseen.find(from), from.size(), to);
        }
        EXPECT_TRUE(agreed.dry.err.ends_with(foreseen)) << agreed.dry.err;
        for (const auto* dir : {&viewed, &real}) {
            test::chattr(dir->path() / c.file, "-ai");
        }
    }
}

// A limit on file size (ulimit -f) stops a run's record or report write as
// a full disk would; the dry run, which writes in memory, meets it at the
// same place.
TEST(Foresight, ALimitOnFileSize) {
    const auto world = world::randomWorld(5);
    for (const std::uint64_t limit : {0u, 1000u, 10000u, 16361u, 16362u, 16500u}) {
        SCOPED_TRACE("files of at most " + std::to_string(limit) + " bytes");
        test::TempDir viewed, real;
        world.writeTo(viewed.path());
        world.writeTo(real.path());
        test::ProgramOptions options;
        options.fileSizeLimit = limit;
        expectTheDryRunForetells(viewed, real, options);
    }
}

// strace holds a program at a chosen system call, with no seam in the
// program: delay (microseconds) after the when-th call of name, or before it.
test::ProgramOptions heldAt(const char* name, const char* when, const char* delay,
                            std::vector<std::string> arguments) {
    const std::string call(name);
    test::ProgramOptions options;
    options.arguments = {"-f", "-qq", "-o", "/dev/null", "-e", "trace=" + call, "-e",
                         "inject=" + call + ":" + delay + ":when=" + when,
                         // the leak checker of a sanitizer build cannot run under ptrace
                         "-E", "ASAN_OPTIONS=detect_leaks=0", test::qmrankBinary().string()};
    options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
    return options;
}

// A view started while a real run is changing the game waits for no one,
// but it must not report the game half done: it shows the game as it was
// before the run or after it, or is refused by the run's lock. Here the
// real run is held for 2 s after its 20th record write, and the view,
// started in that time, for 4 s before it takes its lock, which it then
// gets once the real run has ended.
TEST(Foresight, AViewBesideARealRunNeverSeesItHalfDone) {
    if (std::system("command -v strace >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "strace is not installed: no way to hold a run in the middle";
    }
    const auto world = world::randomWorld(11);
    test::TempDir atRest, afterRun;
    world.writeTo(atRest.path());
    world.writeTo(afterRun.path());
    ASSERT_EQ(test::runQmrankIn(afterRun.path()).status, 0);

    for (const char* view : {"--dry-run", "--explain"}) {
        SCOPED_TRACE(view);
        test::TempDir dir;
        world.writeTo(dir.path());
        const auto players = test::readFile(dir / "PLAYER.QM");
        auto real = std::async(std::launch::async, [&dir] {
            return test::runProgram("strace", dir.path(),
                                    heldAt("pwrite64", "20", "delay_exit=2000000", {}));
        });
        const auto start = std::chrono::steady_clock::now();
        while (test::readFile(dir / "PLAYER.QM") == players &&
               std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ASSERT_NE(test::readFile(dir / "PLAYER.QM"), players) << "the real run never wrote";
        const auto seen = test::runProgram(
            "strace", dir.path(), heldAt("flock", "1", "delay_enter=4000000", {view, "--json"}));
        EXPECT_EQ(real.get().status, 0);

        test::ProgramOptions asked = test::withArguments({view, "--json"});
        const auto beforeView = test::runQmrankIn(atRest.path(), asked);
        const auto afterView = test::runQmrankIn(afterRun.path(), asked);
        ASSERT_NE(beforeView.out, afterView.out) << "a run that changes nothing shows nothing";
        const bool refused = seen.status == 5;
        EXPECT_TRUE(refused || seen.out == beforeView.out || seen.out == afterView.out)
            << "the view saw the run half done:\n"
            << seen.out.substr(0, 2000);
    }
}

} // namespace
} // namespace qm
