// The pages for the web (--html, --utf8) are written last and whole: the
// game and its reports come out as a plain run leaves them, a dry run writes
// the pages and nothing else, a page that cannot be written ends the run at
// its own location after everything else is complete, an existing page is
// replaced by name, never written through, and a break while a page is
// written ends the run only once the page is whole.
#include "program.h"
#include "report_text.h"
#include "test_world.h"

#include <algorithm>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace qm {
namespace {

namespace fs = std::filesystem;

using test::Snapshot;

// The snapshot is taken by value, so the caller's own stays whole, and the files left keep their
// order, which lets the result be compared with another snapshot entry by entry. A name that is
// not among the files is passed over silently, so a missing page does not show here: the callers
// must look for the pages themselves.
Snapshot without(Snapshot files, const std::vector<std::string>& names) {
    std::erase_if(files, [&](const auto& file) {
        return std::find(names.begin(), names.end(), file.first) != names.end();
    });
    return files;
}

// The demo game after a run that also wrote page.html.
Snapshot demoRunWithPage() {
    return test::completeRun(world::demoWorld(), test::withArguments({"--html", "page.html"}));
}

// Takes the page out of a fresh run. Comparing it with a page from another run holds only as long
// as the same game gives the same page bytes.
std::vector<std::uint8_t> demoPage() {
    for (const auto& [name, bytes] : demoRunWithPage()) {
        if (name == "page.html") {
            return bytes;
        }
    }
    // Marks the test as failed without ending it; the caller then goes on with an empty page.
    ADD_FAILURE() << "the run wrote no page.html";
    return {};
}

std::vector<std::pair<const char*, world::World>> worlds() {
    return {{"demo", world::demoWorld()},
            {"random 1", world::randomWorld(1)},
            {"random 4", world::randomWorld(4)}};
}

TEST(WebPages, TheRunLeavesTheGameAsAPlainRunAndThePagesShowItsReport) {
    for (const auto& [what, world] : worlds()) {
        SCOPED_TRACE(what);
        const Snapshot plain = test::completeRun(world);
        test::TempDir dir;
        world.writeTo(dir.path());
        const auto result = test::runQmrankIn(
            dir.path(), test::withArguments({"--html", "page.html", "--utf8", "page.txt"}));
        ASSERT_EQ(result.status, 0) << result.out;
        const Snapshot after = test::snapshot(dir.path());
        EXPECT_EQ(without(after, {"page.html", "page.txt"}), plain) << "a file other than a page";
        const std::string report = test::textOf(test::readFile(dir / "rankings.txt"));
        EXPECT_EQ(test::textOf(test::readFile(dir / "page.txt")), test::utf8OfReport(report));
        EXPECT_TRUE(
            test::textOf(test::readFile(dir / "page.html")).starts_with("<!DOCTYPE html>\n"));
        // The comparison above passes whether or not the pages exist. Together with it, two files
        // more than the plain run means that both pages are there and nothing else is.
        EXPECT_EQ(after.size(), plain.size() + 2) << "a temporary file was left behind";
    }
}

TEST(WebPages, TheDryRunWritesThePagesAndNothingElse) {
    const auto world = world::randomWorld(2);
    // Both directories start from the same world, so what the real run writes can serve as the
    // expected output of the dry run.
    test::TempDir real, dry;
    world.writeTo(real.path());
    world.writeTo(dry.path());
    const auto arguments = std::vector<std::string>{"--html", "page.html", "--utf8", "page.txt"};
    ASSERT_EQ(test::runQmrankIn(real.path(), test::withArguments(arguments)).status, 0);
    const Snapshot before = test::snapshot(dry.path());
    auto dryArguments = arguments;
    dryArguments.insert(dryArguments.begin(), "--dry-run");
    const auto result = test::runQmrankIn(dry.path(), test::withArguments(dryArguments));
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_TRUE(result.err.ends_with("; nothing was written but the pages asked for.\n"))
        << result.err;
    // The dry run leaves no rankings.txt, so its report is looked for on standard output, where it
    // must match the real run's file.
    EXPECT_EQ(result.out, test::textOf(test::readFile(real / "rankings.txt")));
    EXPECT_EQ(without(test::snapshot(dry.path()), {"page.html", "page.txt"}), before);
    for (const char* page : {"page.html", "page.txt"}) {
        EXPECT_EQ(test::readFile(dry / page), test::readFile(real / page)) << page;
    }
}

// A page that cannot be written is refused as the run looks at its path,
// before the game changes: nothing is written, not even the other page.
TEST(WebPages, APageThatCannotBeWrittenIsRefusedBeforeTheGameChanges) {
    struct Case {
        std::vector<std::string> arguments;
        const char* message;
    };
    const Case cases[] = {
        {{"--html", "missing/page.html"}, "Runtime error 003 at 0005:0015.\r\n"},
        {{"--html", "PLAYER.QM"}, "Runtime error 005 at 0005:0015.\r\n"},
        {{"--html", "player.qm.link"}, "Runtime error 005 at 0005:0015.\r\n"},
        {{"--html", "warcond.dat"}, "Runtime error 005 at 0005:0015.\r\n"},
        {{"--html", "rankings.txt"}, "Runtime error 005 at 0005:0015.\r\n"},
        {{"--html", "web"}, "Runtime error 005 at 0005:0015.\r\n"},
        {{"--html", "page.html", "--utf8", "missing/page.txt"},
         "Runtime error 003 at 0005:0016.\r\n"},
        {{"--utf8", "SECTOR.QM", "--html", "page.html"}, "Runtime error 005 at 0005:0016.\r\n"},
    };
    const auto world = world::demoWorld();
    for (const bool dryRun : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE((dryRun ? "dry run " : "") + c.arguments[1] + " " + c.message);
            test::TempDir dir;
            world.writeTo(dir.path());
            fs::create_directory(dir / "web");
            fs::create_hard_link(dir / "PLAYER.QM", dir / "player.qm.link");
            const Snapshot before = test::snapshot(dir.path());
            auto arguments = c.arguments;
            if (dryRun) {
                arguments.insert(arguments.begin(), "--dry-run");
            }
            const auto result = test::runQmrankIn(dir.path(), test::withArguments(arguments));
            EXPECT_EQ(result.out, c.message);
            EXPECT_EQ(result.status, std::stoi(std::string(c.message).substr(14, 3)));
            EXPECT_EQ(test::snapshot(dir.path()), before);
            EXPECT_TRUE(fs::is_empty(dir / "web"));
        }
    }
}

TEST(WebPages, AnExistingPageIsReplacedByNameNeverWrittenThrough) {
    test::TempDir dir, outside;
    world::demoWorld().writeTo(dir.path());
    const std::vector<std::uint8_t> old = test::bytesOf("last month's page\n");
    test::writeBytes(dir / "kept.html", old);
    // kept.html and page.html are now two names of one file, so the mode set below through
    // kept.html is page.html's as well. A run that opened page.html and wrote into it would change
    // kept.html too, while replacing the name leaves the old bytes there.
    fs::create_hard_link(dir / "kept.html", dir / "page.html");
    test::writeBytes(outside / "elsewhere.txt", old);
    fs::create_symlink(outside / "elsewhere.txt", dir / "page.txt");
    ::chmod((dir / "kept.html").c_str(), 0640);
    const auto result = test::runQmrankIn(
        dir.path(), test::withArguments({"--html", "page.html", "--utf8", "page.txt"}));
    ASSERT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(test::readFile(dir / "kept.html"), old) << "written through a hard link";
    EXPECT_EQ(test::readFile(outside / "elsewhere.txt"), old) << "written through a link";
    EXPECT_FALSE(fs::is_symlink(dir / "page.txt"));
    EXPECT_EQ(test::textOf(test::readFile(dir / "page.txt")),
              test::utf8OfReport(test::textOf(test::readFile(dir / "rankings.txt"))));
    // Guards against a run that passes the checks above by leaving the old page alone.
    EXPECT_NE(test::readFile(dir / "page.html"), old);
    struct stat status {};
    ASSERT_EQ(::stat((dir / "page.html").c_str(), &status), 0);
    // The mask drops the file type: a regular file's 0100640 becomes 0640. That differs from the
    // 0644 a new file gets under the common umask 022, so a page made without copying the old mode
    // would show.
    EXPECT_EQ(status.st_mode & 0777, 0640u) << "the page's mode is kept";
}

// A link to standard output or /dev/null is how a sysop pipes or drops a
// page; the device itself must stay as it is (as root a rename would put a
// plain file in its place).
TEST(WebPages, ADeviceOrAPipeIsWrittenToNeverReplaced) {
    test::TempDir dir;
    world::demoWorld().writeTo(dir.path());
    // The link is resolved by the process that opens it, so it leads to the standard output of
    // qmrank, which the test captures, and not to that of the test.
    fs::create_symlink("/proc/self/fd/1", dir / "stdout.html");
    fs::create_symlink("/dev/null", dir / "null.txt");
    const auto result = test::runQmrankIn(
        dir.path(), test::withArguments({"--html", "stdout.html", "--utf8", "null.txt"}));
    ASSERT_EQ(result.status, 0) << result.out;
    // Equality also shows that the run puts nothing of its own on standard output, where it would
    // end up inside the page.
    EXPECT_EQ(result.out, test::textOf(demoPage()));
    EXPECT_TRUE(fs::is_symlink(dir / "stdout.html"));
    EXPECT_TRUE(fs::is_symlink(dir / "null.txt"));
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        EXPECT_FALSE(entry.path().filename().string().starts_with(".qmrank-")) << entry.path();
    }
}

TEST(WebPages, ABreakWhileAPageIsWrittenEndsTheRunOnceThePageIsWhole) {
    if (std::system("command -v strace >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "strace is not installed: no way to send a signal inside the write";
    }
    test::TempDir dir;
    world::demoWorld().writeTo(dir.path());
    // The old page makes the outcome visible: had the break stopped the run before the rename,
    // these bytes would still be there.
    test::writeBytes(dir / "page.html", test::bytesOf("last month's page\n"));
    // SIGTERM arrives as the new page is synced, between its write and its rename.
    const auto result = test::runProgram(
        "strace", dir.path(),
        test::withArguments({"-f", "-qq", "-o", (dir / "trace").string(), "-e", "trace=fsync", "-e",
                             "inject=fsync:signal=SIGTERM", "-E", "ASAN_OPTIONS=detect_leaks=0",
                             test::qmrankBinary().string(), "--html", "page.html"}));
    // strace passes on the exit status of the program it ran, so this is the status of qmrank
    // after the break.
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.out, "");
    // strace wrote its trace into the game directory; it has to go before that directory is
    // compared with an undisturbed run.
    fs::remove(dir / "trace");
    EXPECT_EQ(test::snapshot(dir.path()), demoRunWithPage())
        << "the page, another file, or a new file left beside it";
}

// A run under strace with an error injected at the first open of the new
// file beside the page (and, for every, at each open after it): its game
// directory, what it did, and the trace of its opens.
struct Injected {
    std::unique_ptr<test::TempDir> dir = std::make_unique<test::TempDir>();
    test::ProgramResult result;
    std::string trace;
};

Injected tracedRun(const std::string& inject, const std::vector<std::string>& args) {
    Injected run;
    world::demoWorld().writeTo(run.dir->path());
    // The trace in a directory of its own, so the game's holds only the run's files.
    const test::TempDir traces;
    const fs::path trace = traces / "trace";
    std::vector<std::string> words = {"-f", "-qq", "-o", trace.string(), "-e", "trace=openat"};
    if (!inject.empty()) {
        words.insert(words.end(), {"-e", inject});
    }
    words.insert(words.end(), {"-E", "ASAN_OPTIONS=detect_leaks=0", test::qmrankBinary().string()});
    words.insert(words.end(), args.begin(), args.end());
    run.result = test::runProgram("strace", run.dir->path(), test::withArguments(words));
    run.trace = test::textOf(test::readFile(trace));
    return run;
}

// strace counts the calls for "when" otherwise than a trace shows them, so
// the open of the new file is found by trying the calls about its line.
std::optional<Injected> injectedAtTheNewFile(const char* error, bool every,
                                             const std::vector<std::string>& args) {
    const std::string plain = tracedRun("", args).trace;
    const auto line = plain.find(".qmrank-");
    if (line == std::string::npos) {
        return std::nullopt;
    }
    const auto calls = std::count(plain.begin(), plain.begin() + static_cast<long>(line), '\n');
    for (long when = std::max(1L, calls - 4); when <= calls + 6; ++when) {
        Injected run = tracedRun("inject=openat:error=" + std::string(error) +
                                     ":when=" + std::to_string(when) + (every ? "+" : ""),
                                 args);
        const auto at = run.trace.find(".qmrank-");
        if (at != std::string::npos &&
            run.trace.substr(at, run.trace.find('\n', at) - at).ends_with("(INJECTED)")) {
            return run;
        }
    }
    return std::nullopt;
}

// The names of the new files the run tried to make beside the page.
std::vector<std::string> newNamesTried(const std::string& trace) {
    std::vector<std::string> names;
    for (auto at = trace.find("\".qmrank-"); at != std::string::npos;
         at = trace.find("\".qmrank-", at + 1)) {
        names.push_back(trace.substr(at + 1, trace.find('"', at + 1) - at - 1));
    }
    return names;
}

// Anyone who may write in the page's directory may make a file under the
// name the run picks for its new file first: the run passes over it for
// another name, and writes the page all the same.
TEST(WebPages, ANameTakenForTheNewFileIsPassedOverForAnother) {
    if (std::system("command -v strace >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "strace is not installed: no way to take the new file's name";
    }
    for (const char* option : {"--html", "--utf8"}) {
        SCOPED_TRACE(option);
        const auto run = injectedAtTheNewFile("EEXIST", false, {option, "page"});
        ASSERT_TRUE(run) << "no open of a new file beside the page met";
        EXPECT_EQ(run->result.status, 0) << run->result.out << run->result.err;
        const auto names = newNamesTried(run->trace);
        ASSERT_EQ(names.size(), 2u) << run->trace;
        EXPECT_NE(names[0], names[1]);
        const auto plain =
            test::completeRun(world::demoWorld(), test::withArguments({option, "page"}));
        EXPECT_EQ(test::snapshot(run->dir->path()), plain) << "not the page, or a file left";
    }
    // Every name taken: a hundred are tried, each another, and the page is
    // refused with nothing left beside it.
    const auto taken = injectedAtTheNewFile("EEXIST", true, {"--utf8", "page"});
    ASSERT_TRUE(taken);
    EXPECT_NE(taken->result.status, 0);
    auto names = newNamesTried(taken->trace);
    EXPECT_EQ(names.size(), 100u);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end()) << "a name tried twice";
    EXPECT_FALSE(fs::exists(taken->dir->path() / "page"));
}

// A directory with the append-only attribute takes a new file but never lets
// it be renamed over the page nor removed again: the page is refused before
// anything is made there, in the run and the dry run alike, in words that
// say so.
TEST(WebPages, AnAppendOnlyDirectoryIsRefusedBeforeANewFileIsMadeInIt) {
    for (const char* option : {"--html", "--utf8"}) {
        for (const bool dry : {false, true}) {
            SCOPED_TRACE(std::string(option) + (dry ? ", dry run" : ", real run"));
            test::TempDir dir;
            world::demoWorld().writeTo(dir.path());
            fs::create_directory(dir / "web");
            const auto chattr = [&](const char* change) {
                return test::runProgram("chattr", dir.path(), test::withArguments({change, "web"}));
            };
            if (const auto set = chattr("+a"); set.status != 0) {
                GTEST_SKIP() << "chattr +a is refused here (not root, or a file system that "
                                "keeps no attributes): "
                             << set.err;
            }
            std::vector<std::string> args = {option, "web/page"};
            if (dry) {
                args.insert(args.begin(), "--dry-run");
            }
            const auto result = test::runQmrankIn(dir.path(), test::withArguments(args));
            const auto left = std::distance(fs::directory_iterator(dir / "web"), {});
            chattr("-a");
            EXPECT_EQ(result.status, 5);
            EXPECT_TRUE(result.out.ends_with(
                std::string("Runtime error 005 at ") +
                (option == std::string("--html") ? "0005:0015" : "0005:0016") + ".\r\n"))
                << result.out;
            EXPECT_NE(result.err.find("the directory of the " + std::string(option) +
                                      " file 'web/page' is append-only"),
                      std::string::npos)
                << result.err;
            EXPECT_EQ(left, 0) << "a file was left in the append-only directory";
        }
    }
}

// Too many files open as the new file beside the page is made: the words
// say so, as for any other file, not a general failure.
TEST(WebPages, TooManyFilesOpenForTheNewFileIsToldAsItIs) {
    if (std::system("command -v strace >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "strace is not installed: no way to run out of descriptors there";
    }
    const struct {
        const char* option;
        const char* location;
        const char* step;
    } cases[] = {
        {"--html", "0005:0008", "writing the web page"},
        {"--utf8", "0005:0009", "writing the UTF-8 text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        const auto run = injectedAtTheNewFile("EMFILE", false, {c.option, "page"});
        ASSERT_TRUE(run) << "no open of a new file beside the page met";
        EXPECT_EQ(run->result.status, 4);
        EXPECT_EQ(run->result.out, std::string("Runtime error 004 at ") + c.location + ".\r\n");
        EXPECT_TRUE(run->result.err.ends_with(
            std::string("qmrank: stopped ") + c.step +
            ", after the reports and PLAYER.QM are complete: too many files are open (see "
            "ulimit -n).\nqmrank: allow more open files and run again.\n"))
            << run->result.err;
        EXPECT_FALSE(fs::exists(run->dir->path() / "page"));
    }
}

} // namespace
} // namespace qm
