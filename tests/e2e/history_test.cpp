// The history: one line of JSON per complete run, in agreement with that
// run's rankings.txt, counted from the line before; a run that fails
// appends nothing and moves no baseline; a failure or a break while
// appending leaves only whole lines, the earlier ones as they were.
#include "gamedata/game_record.h"
#include "program.h"
#include "report/cp437.h"
#include "report_rows.h"
#include "test_world.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <poll.h>
#include <regex>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>

namespace qm {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string text(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

std::vector<std::string> linesOf(const std::string& file) {
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = file.find('\n', at)) != std::string::npos; at = end + 1) {
        lines.push_back(file.substr(at, end - at));
    }
    return lines;
}

void setWeights(const fs::path& dir, const char* d, const char* e, const char* f) {
    test::writeBytes(dir / "warcond.dat", test::bytesOf(std::string("weights\r\n") + d + "\r\n" +
                                                        e + "\r\n" + f + "\r\n"));
}

const char* const Weights[3][3] = {{"10", "25", "5"}, {"1", "1", "2000"}, {"300", "0", "7"}};

// A line agrees with the run's rankings.txt: every row, in order, with its
// rank, player, value, name, team and first type; its previous rank is the
// rank in the line before (when given) and its movement the difference.
void expectAgreement(const json& line, const std::string& report, const json* before) {
    const auto rows = test::reportRows(report);
    ASSERT_EQ(line["rankings"].size(), rows.size());
    std::map<int, int> earlier;
    if (before != nullptr) {
        for (const auto& r : (*before)["rankings"]) {
            earlier[r["player"].get<int>()] = r["rank"].get<int>();
        }
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& r = line["rankings"][i];
        SCOPED_TRACE("row " + std::to_string(i));
        EXPECT_EQ(r["rank"], rows[i].rank);
        EXPECT_EQ(r["player"], rows[i].player);
        EXPECT_EQ(r["value"], rows[i].value);
        EXPECT_EQ(" " + r["name"].get<std::string>(),
                  " " + utf8FromCp437(rows[i].name.substr(rows[i].name.find_first_not_of(' '))));
        EXPECT_EQ(r["team"],
                  rows[i].team == "NONE" ? json(nullptr) : json(std::stoi(rows[i].team)));
        EXPECT_EQ(r["types"][0], rows[i].type);
        if (before == nullptr) {
            continue;
        }
        const auto found = earlier.find(rows[i].player);
        if (found == earlier.end()) {
            EXPECT_TRUE(r["previousRank"].is_null() && r["movement"].is_null());
        } else {
            EXPECT_EQ(r["previousRank"], found->second);
            EXPECT_EQ(r["movement"], found->second - rows[i].rank);
        }
    }
}

TEST(History, ThreeRunsAppendThreeLinesThatAgreeWithTheirReports) {
    test::TempDir dir;
    world::demoWorld().writeTo(dir.path());
    std::vector<std::string> reports;
    for (const auto& w : Weights) {
        setWeights(dir.path(), w[0], w[1], w[2]);
        const auto result =
            test::runQmrankIn(dir.path(), test::withArguments({"--history", "history.jsonl"}));
        ASSERT_EQ(result.status, 0) << result.out;
        reports.push_back(text(test::readFile(dir / "rankings.txt")));
    }
    const auto lines = linesOf(text(test::readFile(dir / "history.jsonl")));
    ASSERT_EQ(lines.size(), 3u);
    std::vector<json> parsed;
    for (std::size_t n = 0; n < 3; ++n) {
        SCOPED_TRACE("line " + std::to_string(n + 1));
        parsed.push_back(json::parse(lines[n]));
        const json& line = parsed.back();
        EXPECT_TRUE(std::regex_match(line["time"].get<std::string>(),
                                     std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
        EXPECT_EQ(line["weights"], json({{"d", std::stoi(Weights[n][0])},
                                         {"e", std::stoi(Weights[n][1])},
                                         {"f", std::stoi(Weights[n][2])}}));
        expectAgreement(line, reports[n], n == 0 ? nullptr : &parsed[n - 1]);
    }
    EXPECT_NE(parsed[1]["rankings"], parsed[2]["rankings"]) << "the boards must differ";
}

// The second night fails at its page, after PLAYER.QM holds its values (a
// full device, which only the write itself meets); the third night counts
// from the first night's line, not from them.
TEST(History, ARunThatFailedMovesNoBaseline) {
    test::TempDir dir;
    world::demoWorld().writeTo(dir.path());
    ASSERT_EQ(
        test::runQmrankIn(dir.path(), test::withArguments({"--history", "history.jsonl"})).status,
        0);
    const auto first = text(test::readFile(dir / "history.jsonl"));
    setWeights(dir.path(), "1", "1", "2000");
    const auto failed = test::runQmrankIn(
        dir.path(), test::withArguments({"--history", "history.jsonl", "--html", "/dev/full"}));
    EXPECT_EQ(failed.out, "Runtime error 101 at 0005:0008.\r\n");
    EXPECT_EQ(text(test::readFile(dir / "history.jsonl")), first);
    const auto result =
        test::runQmrankIn(dir.path(), test::withArguments({"--history", "history.jsonl"}));
    ASSERT_EQ(result.status, 0) << result.out;
    const auto lines = linesOf(text(test::readFile(dir / "history.jsonl")));
    ASSERT_EQ(lines.size(), 2u);
    const json before = json::parse(lines[0]), now = json::parse(lines[1]);
    expectAgreement(now, text(test::readFile(dir / "rankings.txt")), &before);
    bool moved = false;
    for (const auto& row : now["rankings"]) {
        moved = moved || row["movement"] != 0;
    }
    EXPECT_TRUE(moved) << "counted from the values the failed run left, nothing would move";
}

TEST(History, ADryRunShowsTheLineAndAppendsNothing) {
    test::TempDir dir;
    world::demoWorld().writeTo(dir.path());
    ASSERT_EQ(
        test::runQmrankIn(dir.path(), test::withArguments({"--history", "history.jsonl"})).status,
        0);
    const auto before = test::snapshot(dir.path());
    const auto dry = test::runQmrankIn(
        dir.path(), test::withArguments({"--dry-run", "--history", "history.jsonl"}));
    ASSERT_EQ(dry.status, 0) << dry.err;
    EXPECT_EQ(test::snapshot(dir.path()), before);
    const std::string heading = "History line that would be appended:\n";
    const auto at = dry.err.find(heading);
    ASSERT_NE(at, std::string::npos) << dry.err;
    const std::string shown = dry.err.substr(at + heading.size());
    const std::string line = shown.substr(0, shown.find('\n'));
    // The real run appends that line, but for its time.
    ASSERT_EQ(
        test::runQmrankIn(dir.path(), test::withArguments({"--history", "history.jsonl"})).status,
        0);
    const auto lines = linesOf(text(test::readFile(dir / "history.jsonl")));
    ASSERT_EQ(lines.size(), 2u);
    auto shownJson = json::parse(line), appended = json::parse(lines[1]);
    shownJson.erase("time");
    appended.erase("time");
    EXPECT_EQ(shownJson, appended);
}

// A run that fails before its line leaves no history it made: the new
// file is removed again, so that a failed run leaves no file changed, and
// a history that was there before, even an empty one, stays. A dry run
// makes none.
TEST(History, ARunThatFailsBeforeItsLineLeavesNoNewHistory) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> spoil;
        std::vector<std::string> more;
        const char* message;
    };
    const Case cases[] = {
        {"warcond.dat missing, before the game changes",
         [](const fs::path& dir) { fs::remove(dir / "warcond.dat"); },
         {},
         "Runtime error 002 at 0003:0001.\r\n"},
        {"a page in a missing directory, before the game changes",
         [](const fs::path&) {},
         {"--html", "missing/page.html"},
         "Runtime error 003 at 0005:0015.\r\n"},
        {"a page on a full device, after the game is complete",
         [](const fs::path&) {},
         {"--html", "/dev/full"},
         "Runtime error 101 at 0005:0008.\r\n"},
    };
    for (const auto& c : cases) {
        for (const bool existed : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (existed ? ", an empty history" : ", no history"));
            test::TempDir dir;
            world::demoWorld().writeTo(dir.path());
            c.spoil(dir.path());
            if (existed) {
                test::writeBytes(dir / "history.jsonl", {});
            }
            auto arguments = c.more;
            arguments.insert(arguments.end(), {"--history", "history.jsonl"});
            const auto result = test::runQmrankIn(dir.path(), test::withArguments(arguments));
            EXPECT_EQ(result.out, c.message);
            EXPECT_EQ(fs::exists(dir / "history.jsonl"), existed);
        }
    }
    test::TempDir dir;
    world::demoWorld().writeTo(dir.path());
    EXPECT_EQ(
        test::runQmrankIn(dir.path(), test::withArguments({"--dry-run", "--history", "new.jsonl"}))
            .status,
        0);
    EXPECT_FALSE(fs::exists(dir / "new.jsonl"));
}

// The history after two nights, and what a third night that fails while
// appending must leave of it.
struct Appending {
    test::TempDir dir;
    std::vector<std::uint8_t> before;

    // An earlier line of a few pages, so that a file-size limit just above
    // the history leaves room for every write of the game's own files.
    Appending() {
        world::demoWorld().writeTo(dir.path());
        test::writeBytes(
            dir / "history.jsonl",
            test::bytesOf("{\"note\":\"" + std::string(20000, 'x') + "\",\"rankings\":[]}\n"));
        for (int night = 0; night < 2; ++night) {
            setWeights(dir.path(), Weights[night][0], Weights[night][1], Weights[night][2]);
            EXPECT_EQ(
                test::runQmrankIn(dir.path(), test::withArguments({"--history", "history.jsonl"}))
                    .status,
                0);
        }
        setWeights(dir.path(), Weights[2][0], Weights[2][1], Weights[2][2]);
        before = test::readFile(dir / "history.jsonl");
    }
};

// The attribute taken off a file again at the end of a test, so that its
// directory can be removed.
struct AttributeOff {
    fs::path file;
    ~AttributeOff() { test::chattr(file, "-a"); }
};

// A history that takes appends alone (chattr +a) cannot be cut back: there
// the line that would pass the limit is refused before a byte of it goes
// out.
TEST(History, AFullDiskOrAFileSizeLimitLeavesTheEarlierLinesAndNoPart) {
    bool appendOnlyTried = false;
    for (const bool appendOnly : {false, true}) {
        SCOPED_TRACE(appendOnly ? "an append-only history" : "a history");
        Appending game;
        const AttributeOff off{game.dir / "history.jsonl"};
        if (appendOnly && !test::chattr(off.file, "+a")) {
            continue;
        }
        appendOnlyTried = appendOnlyTried || appendOnly;
        auto options = test::withArguments({"--history", "history.jsonl"});
        options.fileSizeLimit = game.before.size() + 100; // room for a part of the line only
        auto dryOptions = options;
        dryOptions.arguments.insert(dryOptions.arguments.begin(), "--dry-run");
        const auto foretold = test::runQmrankIn(game.dir.path(), dryOptions);
        EXPECT_EQ(foretold.out, "Runtime error 101 at 0005:000D.\r\n") << foretold.err;
        const auto limited = test::runQmrankIn(game.dir.path(), options);
        EXPECT_EQ(limited.out, "Runtime error 101 at 0005:000D.\r\n");
        EXPECT_EQ(test::readFile(game.dir / "history.jsonl"), game.before);

        const auto full =
            test::runQmrankIn(game.dir.path(), test::withArguments({"--history", "/dev/full"}));
        EXPECT_EQ(full.out, "Runtime error 101 at 0005:000D.\r\n");
    }
    if (!appendOnlyTried) {
        GTEST_SKIP() << "the test's file system keeps no append-only attribute (chattr +a): "
                        "only the history without it was tried";
    }
}

// A small file system of the test's own, mounted in its directory: a tmpfs
// where it keeps the append-only attribute, else an ext4 image through a
// loop device; nothing where neither can be mounted. Unmounted at the end,
// the attributes taken off its files first.
class SmallDisk {
  public:
    explicit SmallDisk(const fs::path& at) : at_(at) {
        fs::create_directory(at);
        const std::string place = "'" + at.string() + "'";
        if (mount("mount -t tmpfs -o size=1m qmrank-test " + place)) {
            return;
        }
        const std::string image = "'" + at.string() + ".img'";
        if (std::system(("truncate -s 2M " + image + " && mkfs.ext4 -q -F -m 0 -O ^has_journal " +
                         image + " >/dev/null 2>&1")
                            .c_str()) == 0) {
            mount("mount -o loop " + image + " " + place);
        }
    }
    ~SmallDisk() { unmount(); }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }

    // Takes every block that is left, with a file of its own.
    void fill() const {
        const int fd = ::open((at_ / "filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        const std::string block(4096, 'f');
        for (std::size_t size = block.size(); fd >= 0 && size > 0; size /= 2) {
            while (::write(fd, block.data(), size) == static_cast<ssize_t>(size)) {
            }
        }
        ::close(fd);
    }

  private:
    fs::path at_;
    bool mounted_ = false;

    // Mounted, and its files keep the append-only attribute.
    bool mount(const std::string& command) {
        mounted_ = std::system((command + " 2>/dev/null").c_str()) == 0;
        const fs::path probe = at_ / "probe";
        if (mounted_) {
            test::writeBytes(probe, {});
            const bool kept = test::chattr(probe, "+a") && test::chattr(probe, "-a");
            fs::remove(probe);
            if (!kept) {
                unmount();
            }
        }
        return mounted_;
    }

    void unmount() {
        if (!mounted_) {
            return;
        }
        for (const auto& entry : fs::directory_iterator(at_)) {
            test::chattr(entry.path(), "-a");
        }
        mounted_ = std::system(("umount '" + at_.string() + "'").c_str()) != 0;
    }
};

// A game whose history, after one night, is append-only on a disk with no
// block left: the next line does not fit in what is left of the history's
// last block.
struct AppendOnlyOnAFullDisk {
    test::TempDir dir;
    SmallDisk disk{dir / "disk"};
    std::vector<std::uint8_t> before;
    std::string skipped;

    AppendOnlyOnAFullDisk() {
        world::demoWorld().writeTo(dir.path());
        if (!disk.mounted()) {
            skipped = "mount is not permitted here (or no tmpfs or ext4 image keeps chattr +a): "
                      "no small disk to fill";
            return;
        }
        EXPECT_EQ(
            test::runQmrankIn(dir.path(), test::withArguments({"--history", "disk/history.jsonl"}))
                .status,
            0);
        before = test::readFile(dir / "disk/history.jsonl");
        EXPECT_TRUE(test::chattr(dir / "disk/history.jsonl", "+a"));
        disk.fill();
    }
};

// Room for the line is made before it is written, so that the full disk
// refuses it before a byte goes out, where cutting a part off again would
// be refused.
TEST(History, AnAppendOnlyHistoryOnAFullDiskKeepsItsEarlierLinesAndNoPart) {
    AppendOnlyOnAFullDisk game;
    if (!game.skipped.empty()) {
        GTEST_SKIP() << game.skipped;
    }
    const auto result = test::runQmrankIn(game.dir.path(),
                                          test::withArguments({"--history", "disk/history.jsonl"}));
    EXPECT_EQ(result.out, "Runtime error 101 at 0005:000D.\r\n") << result.err;
    EXPECT_EQ(test::readFile(game.dir / "disk/history.jsonl"), game.before);
}

bool haveStrace() {
    return std::system("command -v strace >/dev/null 2>&1") == 0;
}

// A run with --history under strace, which injects into the system call
// traced.
test::ProgramResult underStrace(const fs::path& dir, const std::string& inject,
                                const std::string& call = "fsync",
                                const std::string& history = "history.jsonl") {
    return test::runProgram(
        "strace", dir,
        test::withArguments({"-f", "-qq", "-o", (dir / "trace").string(), "-e", "trace=" + call,
                             "-e", inject, "-E", "ASAN_OPTIONS=detect_leaks=0",
                             test::qmrankBinary().string(), "--history", history}));
}

// Where the file system reserves no room (here: fallocate made to answer
// that it cannot), the write to the append-only history on the full disk
// comes back short and the part cannot be cut off again: the words say so,
// and how to remove it.
TEST(History, APartOfALineThatCannotBeCutOffIsToldWithHowToRemoveIt) {
    if (!haveStrace()) {
        GTEST_SKIP() << "strace is not installed: no way to make fallocate unsupported";
    }
    AppendOnlyOnAFullDisk game;
    if (!game.skipped.empty()) {
        GTEST_SKIP() << game.skipped;
    }
    const auto result = underStrace(game.dir.path(), "inject=fallocate:error=EOPNOTSUPP",
                                    "fallocate", "disk/history.jsonl");
    EXPECT_EQ(result.out, "Runtime error 101 at 0005:000D.\r\n");
    const auto after = test::readFile(game.dir / "disk/history.jsonl");
    ASSERT_GT(after.size(), game.before.size());
    EXPECT_TRUE(std::equal(game.before.begin(), game.before.end(), after.begin()));
    EXPECT_NE(after.back(), '\n');
    EXPECT_TRUE(result.err.ends_with(
        "qmrank: stopped appending the run's line to the history, after everything else is "
        "complete: the disk is full, or the history would pass the limit on file size (see "
        "ulimit -f); the part of the line that went out could not be cut off again (the history "
        "is append-only, see lsattr), so part of a line, without its line end, was left at the "
        "end of the --history file 'disk/history.jsonl'.\n"
        "qmrank: remove that part before the next run, as the history's last line: chattr -a "
        "'disk/history.jsonl' && sed -i '$d' 'disk/history.jsonl' && chattr +a "
        "'disk/history.jsonl'.\n"))
        << result.err;
}

// The line is written, then its sync fails: it is cut off again, and a
// history the run made goes with it.
TEST(History, AFailureAfterTheWriteCutsTheLineOffAgain) {
    if (!haveStrace()) {
        GTEST_SKIP() << "strace is not installed: no way to fail the sync";
    }
    Appending game;
    const auto result = underStrace(game.dir.path(), "inject=fsync:error=EIO");
    EXPECT_EQ(result.out, "Runtime error 162 at 0005:000D.\r\n");
    EXPECT_EQ(test::readFile(game.dir / "history.jsonl"), game.before);
    const auto made = underStrace(game.dir.path(), "inject=fsync:error=EIO", "fsync", "new.jsonl");
    EXPECT_EQ(made.out, "Runtime error 162 at 0005:000D.\r\n");
    EXPECT_FALSE(fs::exists(game.dir / "new.jsonl"));
}

// The place, counted from 1, of the close that follows the history's
// sync in a run with --history over a copy of game: the history's own
// close, and after it PLAYER.QM's.
int closeAfterTheSync(const Appending& game) {
    test::TempDir copy;
    for (const auto& entry : fs::directory_iterator(game.dir.path())) {
        fs::copy(entry.path(), copy / entry.path().filename());
    }
    EXPECT_EQ(underStrace(copy.path(), "inject=close:error=EIO:when=65535", "fsync,close").status,
              0);
    int closes = 0;
    for (const auto& line : linesOf(text(test::readFile(copy / "trace")))) {
        const auto call = line.substr(line.find_first_not_of("0123456789 "));
        if (call.starts_with("fsync(")) {
            return closes + 1;
        }
        closes += call.starts_with("close(");
    }
    ADD_FAILURE() << "the run never synced the history";
    return 0;
}

// The line is written and synced, then the history's close fails (as some
// file systems answer there): nothing was lost, so the run is complete and
// says nothing that would have it made again; a failure after the line
// (PLAYER.QM's close) says that the line is in and how to take it off
// before the run is made again, rather than that the history will hold
// the night twice.
TEST(History, AFailureOnceTheLineIsInNeverLeadsToTheNightTwice) {
    if (!haveStrace()) {
        GTEST_SKIP() << "strace is not installed: no way to fail a close";
    }
    for (const int after : {0, 1}) {
        SCOPED_TRACE(after == 0 ? "the history's close" : "PLAYER.QM's close");
        Appending game;
        const int when = closeAfterTheSync(game) + after;
        const auto result = underStrace(
            game.dir.path(), "inject=close:error=EIO:when=" + std::to_string(when), "close");
        const auto history = test::readFile(game.dir / "history.jsonl");
        ASSERT_GT(history.size(), game.before.size());
        EXPECT_TRUE(std::equal(game.before.begin(), game.before.end(), history.begin()));
        EXPECT_EQ(linesOf(text(history)).size(), linesOf(text(game.before)).size() + 1);
        if (after == 0) {
            EXPECT_EQ(result.status, 0) << result.out << result.err;
            EXPECT_EQ(result.out, "");
            EXPECT_EQ(result.err.find("qmrank: "), std::string::npos) << result.err;
            continue;
        }
        EXPECT_EQ(result.status, 162) << result.out;
        const std::string time =
            json::parse(linesOf(text(history)).back())["time"].get<std::string>();
        EXPECT_TRUE(result.err.ends_with(
            "qmrank: the run's line is in the --history file 'history.jsonl' all the same, whole "
            "and on the disk.\n"
            "qmrank: before qmrank is run again for this night, remove that line, the one whose "
            "time is " +
            time +
            " (sed -i '$d' 'history.jsonl' while it is the last: another game's run may have "
            "appended one since), or the history will hold the night twice.\n"))
            << result.err;
    }
}

// Two games share one history. Game A's run takes the history's length,
// then (held in fallocate) game B's run appends its line; A's line goes
// after it, and its sync fails: A cuts off its own line and nothing
// before it, so B's line, which B reported complete, stays.
TEST(History, AFailedAppendCutsOffItsOwnLineAndNoOtherGamesLine) {
    if (!haveStrace()) {
        GTEST_SKIP() << "strace is not installed: no way to hold a run in its append";
    }
    Appending a;
    test::TempDir b;
    world::demoWorld().writeTo(b.path());
    const auto report = test::readFile(a.dir / "rankings.txt");
    auto first = std::async(std::launch::async, [&a] {
        return test::runProgram(
            "strace", a.dir.path(),
            test::withArguments({"-f", "-qq", "-o", (a.dir / "trace").string(), "-e",
                                 "trace=fallocate,fsync", "-e",
                                 "inject=fallocate:delay_enter=3000000", "-e",
                                 "inject=fsync:error=EIO", "-E", "ASAN_OPTIONS=detect_leaks=0",
                                 test::qmrankBinary().string(), "--history", "history.jsonl"}));
    });
    // A's reports are written just before its append.
    const auto start = std::chrono::steady_clock::now();
    while (test::readFile(a.dir / "rankings.txt") == report &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto second = test::runQmrankIn(
        b.path(), test::withArguments({"--history", (a.dir / "history.jsonl").string()}));
    const auto failed = first.get();
    EXPECT_EQ(failed.out, "Runtime error 162 at 0005:000D.\r\n");
    ASSERT_EQ(second.status, 0) << second.out << second.err;
    const auto history = test::readFile(a.dir / "history.jsonl");
    ASSERT_GT(history.size(), a.before.size());
    EXPECT_TRUE(std::equal(a.before.begin(), a.before.end(), history.begin()));
    const auto lines = linesOf(text(history));
    ASSERT_EQ(lines.size(), linesOf(text(a.before)).size() + 1);
    EXPECT_EQ(history.back(), '\n');
    // The line left is B's: its board is B's rankings.txt.
    std::map<int, int> board, inLine;
    for (const auto& row : test::reportRows(text(test::readFile(b / "rankings.txt")))) {
        board[row.player] = row.rank;
    }
    const auto line = json::parse(lines.back());
    for (const auto& row : line["rankings"]) {
        inLine[row["player"].get<int>()] = row["rank"].get<int>();
    }
    EXPECT_EQ(inLine, board);
}

// The other order: A's line goes out, then (A held in its sync) B's run
// appends its line after it, and A's sync fails. A cannot cut its line off
// without B's, so it stays: A's words say that its line is in, before B's,
// and name it by its time, not as the last line.
TEST(History, AFailedSyncBeforeAnotherGamesLineSaysThatItsLineIsIn) {
    if (!haveStrace()) {
        GTEST_SKIP() << "strace is not installed: no way to hold a run in its sync";
    }
    Appending a;
    test::TempDir b;
    world::demoWorld().writeTo(b.path());
    const auto before = a.before;
    auto first = std::async(std::launch::async, [&a] {
        return test::runProgram(
            "strace", a.dir.path(),
            test::withArguments({"-f", "-qq", "-o", (a.dir / "trace").string(), "-e", "trace=fsync",
                                 "-e", "inject=fsync:error=EIO:delay_enter=3000000", "-E",
                                 "ASAN_OPTIONS=detect_leaks=0", test::qmrankBinary().string(),
                                 "--history", "history.jsonl"}));
    });
    // A's line is out when the history grows.
    const auto start = std::chrono::steady_clock::now();
    while (test::readFile(a.dir / "history.jsonl").size() == before.size() &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const auto second = test::runQmrankIn(
        b.path(), test::withArguments({"--history", (a.dir / "history.jsonl").string()}));
    const auto failed = first.get();
    ASSERT_EQ(second.status, 0) << second.out << second.err;
    EXPECT_EQ(failed.out, "Runtime error 162 at 0005:000D.\r\n");
    const auto lines = linesOf(text(test::readFile(a.dir / "history.jsonl")));
    ASSERT_EQ(lines.size(), linesOf(text(before)).size() + 2);
    const std::string time = json::parse(lines[lines.size() - 2])["time"].get<std::string>();
    EXPECT_TRUE(failed.err.ends_with(
        "qmrank: the run's line is in the --history file 'history.jsonl' all the same, whole, "
        "and another game's run has appended a line after it.\n"
        "qmrank: before qmrank is run again for this night, remove that line, the one whose time "
        "is " +
        time +
        " (not the last line, which is the other game's), or the history will hold the night "
        "twice.\n"))
        << failed.err;
    // B's line is the last, and its board is B's rankings.txt.
    std::map<int, int> board, inLine;
    for (const auto& row : test::reportRows(text(test::readFile(b / "rankings.txt")))) {
        board[row.player] = row.rank;
    }
    const auto last = json::parse(lines.back());
    for (const auto& row : last["rankings"]) {
        inLine[row["player"].get<int>()] = row["rank"].get<int>();
    }
    EXPECT_EQ(inLine, board);
}

// SIGTERM arrives while the line is being appended (as room is made for
// it, or as it is synced): the run ends once the history is whole, with
// the earlier lines as they were and the new one complete, and says that
// the run had completed, so that no one runs it again for the night.
TEST(History, ABreakWhileAppendingLeavesOnlyWholeLines) {
    if (!haveStrace()) {
        GTEST_SKIP() << "strace is not installed: no way to send a signal inside the append";
    }
    for (const std::string call : {"fsync", "fallocate"}) {
        SCOPED_TRACE("at " + call);
        Appending game;
        const auto result =
            underStrace(game.dir.path(), "inject=" + call + ":signal=SIGTERM", call);
        EXPECT_EQ(result.status, 255);
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(result.err.ends_with(
            "qmrank: a break came once the run had completed: everything is written, and the "
            "run's line is in the --history file 'history.jsonl'.\n"
            "qmrank: do not run qmrank again for this night, or the history will hold it "
            "twice.\n"))
            << result.err;
        const auto after = test::readFile(game.dir / "history.jsonl");
        ASSERT_GT(after.size(), game.before.size());
        EXPECT_TRUE(std::equal(game.before.begin(), game.before.end(), after.begin()));
        const auto lines = linesOf(text(after));
        ASSERT_EQ(lines.size(), linesOf(text(game.before)).size() + 1);
        EXPECT_EQ(after.back(), '\n');
        EXPECT_TRUE(json::accept(lines.back()));
    }
}

// A break before the line is in (here, as the page before it is synced)
// ends the run with no words and no line: the run had not completed.
TEST(History, ABreakBeforeTheLineSaysNothing) {
    if (!haveStrace()) {
        GTEST_SKIP() << "strace is not installed: no way to send a signal inside the run";
    }
    Appending game;
    const auto result = test::runProgram(
        "strace", game.dir.path(),
        test::withArguments({"-f", "-qq", "-o", (game.dir / "trace").string(), "-e", "trace=fsync",
                             "-e", "inject=fsync:signal=SIGTERM:when=1", "-E",
                             "ASAN_OPTIONS=detect_leaks=0", test::qmrankBinary().string(), "--html",
                             "page.html", "--history", "history.jsonl"}));
    EXPECT_EQ(result.status, 255);
    EXPECT_EQ(result.err.find("qmrank: "), std::string::npos) << result.err;
    EXPECT_EQ(test::readFile(game.dir / "history.jsonl"), game.before);
}

// The run lock covers the append: a second run started while the line is
// held at its sync is refused at the lock, and the history gets the first
// run's line alone, counted from the line before it.
TEST(History, ASecondRunDuringTheAppendIsRefusedAtTheLock) {
    if (!haveStrace()) {
        GTEST_SKIP() << "strace is not installed: no way to hold a run in its append";
    }
    Appending game;
    auto first = std::async(std::launch::async, [&game] {
        return underStrace(game.dir.path(), "inject=fsync:delay_enter=3000000");
    });
    const auto start = std::chrono::steady_clock::now();
    while (test::readFile(game.dir / "history.jsonl").size() == game.before.size() &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const auto second =
        test::runQmrankIn(game.dir.path(), test::withArguments({"--history", "history.jsonl"}));
    EXPECT_EQ(first.get().status, 0);
    EXPECT_EQ(second.status, 5);
    EXPECT_EQ(second.out, "Runtime error 005 at 0001:0007.\r\n");
    EXPECT_EQ(linesOf(text(test::readFile(game.dir / "history.jsonl"))).size(),
              linesOf(text(game.before)).size() + 1);
}

// A FILE that is no history, or that a later run would take for one of the
// game's files or reports, or in a directory that does not exist, is
// refused before the game is changed; the words tell a last line without
// its line end and a blank one from a line that is not qmrank's.
TEST(History, AFileThatIsNoHistoryIsRefusedBeforeTheGameChanges) {
    struct Case {
        const char* file;
        const char* message;
        const char* words = nullptr; // the reason and the advice, as the real run says them
    };
    const auto unended = [](const std::string& file) {
        return "the --history file '" + file +
               "' does not end with a line end: its last line was cut short or edited.\n"
               "qmrank: end that line with a line end if it is whole (echo >> '" +
               file + "'), or remove it (sed -i '$d' '" + file + "'), and run again.\n";
    };
    const auto foreign = [](const std::string& file) {
        return "the --history file '" + file +
               "' is not a history that qmrank writes: its end is not a line qmrank appended.\n"
               "qmrank: give --history a history that qmrank writes, or a new file.\n";
    };
    const auto blank = [](const std::string& file) {
        return "the last line of the --history file '" + file +
               "' is blank (empty, or spaces only).\n"
               "qmrank: remove the blank lines at the end of the history (sed -i '$d' '" +
               file + "' takes off one), and run again.\n";
    };
    const std::string words[] = {
        foreign("notes.txt"),     unended("partial.jsonl"),     foreign("player-twice.jsonl"),
        unended("unended.jsonl"), blank("blank.jsonl"),         blank("spaces.jsonl"),
        foreign("program"),       foreign("unended-notes.txt"), foreign("blank-notes.txt")};
    const Case cases[] = {
        {"PLAYER.QM", "Runtime error 005 at 0005:000C.\r\n"},
        {"./player.qm", "Runtime error 005 at 0005:000C.\r\n"},
        {"RANKINGS.ANS", "Runtime error 005 at 0005:000C.\r\n"},
        {"warcond.dat", "Runtime error 005 at 0005:000C.\r\n"},
        {"notes.txt", "Runtime error 162 at 0005:000C.\r\n", words[0].c_str()},
        {"rankings.txt", "Runtime error 005 at 0005:000C.\r\n"},
        {"web", "Runtime error 005 at 0005:000C.\r\n"},
        {"partial.jsonl", "Runtime error 162 at 0005:000C.\r\n", words[1].c_str()},
        {"player-twice.jsonl", "Runtime error 162 at 0005:000C.\r\n", words[2].c_str()},
        {"unended.jsonl", "Runtime error 162 at 0005:000C.\r\n", words[3].c_str()},
        {"blank.jsonl", "Runtime error 162 at 0005:000C.\r\n", words[4].c_str()},
        {"spaces.jsonl", "Runtime error 162 at 0005:000C.\r\n", words[5].c_str()},
        {"rank-twice.jsonl", "Runtime error 162 at 0005:000C.\r\n"},
        // Files that are no history at all: no edit of them is advised.
        {"program", "Runtime error 162 at 0005:000C.\r\n", words[6].c_str()},
        {"unended-notes.txt", "Runtime error 162 at 0005:000C.\r\n", words[7].c_str()},
        {"blank-notes.txt", "Runtime error 162 at 0005:000C.\r\n", words[8].c_str()},
        {"missing/history.jsonl", "Runtime error 003 at 0005:000C.\r\n"},
        // Links to the files as the run finds them, whatever their names.
        {"web/rankings-txt.jsonl", "Runtime error 005 at 0005:000C.\r\n"},
        {"ansi.jsonl", "Runtime error 005 at 0005:000C.\r\n"},
        {"web/weights.jsonl", "Runtime error 005 at 0005:000C.\r\n"},
        {"weights.jsonl", "Runtime error 005 at 0005:000C.\r\n"},
        {"empty-text.jsonl", "Runtime error 005 at 0005:000C.\r\n"},
    };
    for (const bool dryRun : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(dryRun ? "dry run " : "") + c.file);
            test::TempDir dir;
            world::demoWorld().writeTo(dir.path());
            ASSERT_EQ(test::runQmrankIn(dir.path()).status, 0);
            fs::create_directory(dir / "web");
            test::writeBytes(dir / "partial.jsonl", test::bytesOf("{\"rankings\":[]}\n{\"rank"));
            test::writeBytes(dir / "unended.jsonl", test::bytesOf("{\"rankings\":[]}"));
            test::writeBytes(dir / "blank.jsonl", test::bytesOf("{\"rankings\":[]}\n\n"));
            test::writeBytes(dir / "spaces.jsonl", test::bytesOf("{\"rankings\":[]}\n \t\r\n"));
            test::writeBytes(dir / "notes.txt", test::bytesOf("the sysop's notes\r\n"));
            test::writeBytes(dir / "unended-notes.txt", test::bytesOf("the sysop's notes"));
            test::writeBytes(dir / "blank-notes.txt", test::bytesOf("the sysop's notes\n\n"));
            // The start of a program: a line end within it, none at its end.
            test::writeBytes(dir / "program",
                             {0x7f, 'E', 'L', 'F', 2, 1, 1, 0, '\n', 0, 0, 0x3e, 0, 1, 0});
            test::writeBytes(dir / "player-twice.jsonl",
                             test::bytesOf("{\"rankings\":[{\"player\":5,\"rank\":1},"
                                           "{\"player\":5,\"rank\":2}]}\n"));
            test::writeBytes(dir / "rank-twice.jsonl",
                             test::bytesOf("{\"rankings\":[{\"player\":5,\"rank\":1},"
                                           "{\"player\":6,\"rank\":1}]}\n"));
            // The run finds rankings.ans as Rankings.Ans, as DOS would.
            fs::rename(dir / "rankings.ans", dir / "Rankings.Ans");
            fs::create_hard_link(dir / "rankings.txt", dir / "web/rankings-txt.jsonl");
            fs::create_symlink("Rankings.Ans", dir / "ansi.jsonl");
            fs::create_hard_link(dir / "warcond.dat", dir / "web/weights.jsonl");
            fs::create_symlink("warcond.dat", dir / "weights.jsonl");
            // An empty report has no last line to refuse: the history of
            // its name would have been emptied again by the run.
            if (std::string(c.file) == "empty-text.jsonl") {
                test::writeBytes(dir / "rankings.txt", {});
                fs::create_hard_link(dir / "rankings.txt", dir / c.file);
            }
            const auto before = test::snapshot(dir.path());
            std::vector<std::string> arguments{"--history", c.file};
            if (dryRun) {
                arguments.insert(arguments.begin(), "--dry-run");
            }
            const auto result = test::runQmrankIn(dir.path(), test::withArguments(arguments));
            EXPECT_EQ(result.out, c.message);
            EXPECT_EQ(test::snapshot(dir.path()), before);
            if (c.words != nullptr) {
                const std::string speaker = dryRun ? "qmrank --dry-run" : "qmrank";
                std::string expected = c.words;
                expected.replace(expected.find("qmrank: "), 7, speaker + ":");
                EXPECT_TRUE(result.err.ends_with(": " + expected)) << result.err;
            }
        }
    }
}

// A history the user may not write, and a missing one in a directory the
// user may not write in: the words name that cause alone, in the run as in
// the dry run, before anything is changed.
TEST(History, AnAccessRefusalNamesTheOneCauseItMet) {
    const auto user = test::unprivilegedRun();
    if (!user) {
        GTEST_SKIP() << "no setpriv: cannot run qmrank as a user whom file modes hold";
    }
    struct Case {
        const char* history;
        std::string words;
    } const cases[] = {
        {"kept.jsonl",
         "the --history file 'kept.jsonl' is read-only: the user who runs qmrank may not write "
         "it.\n"
         ": let that user write the history, or give --history a file of its own.\n"},
        {"locked/new.jsonl",
         "the --history file 'locked/new.jsonl' is not there, and the user who runs qmrank may "
         "not make a file in its directory.\n"
         ": give --history a path in a directory that user may write, or make the history there "
         "first.\n"},
    };
    for (const auto& c : cases) {
        for (const bool dryRun : {false, true}) {
            SCOPED_TRACE(std::string(dryRun ? "dry run " : "") + c.history);
            test::TempDir dir;
            world::demoWorld().writeTo(dir.path());
            fs::create_directory(dir / "locked");
            test::writeBytes(dir / "kept.jsonl", {});
            fs::permissions(dir / "kept.jsonl",
                            fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
            fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec |
                                                fs::perms::others_read | fs::perms::others_exec);
            if (::geteuid() == 0) {
                // The game is the user's; the history and the directory stay root's.
                for (const auto& entry : fs::directory_iterator(dir.path())) {
                    if (entry.path().filename() != "kept.jsonl" &&
                        entry.path().filename() != "locked") {
                        ASSERT_EQ(::chown(entry.path().c_str(), 65534, 65534), 0);
                    }
                }
                ASSERT_EQ(::chown(dir.path().c_str(), 65534, 65534), 0);
            }
            const auto before = test::snapshot(dir.path());
            auto options = *user;
            options.arguments = {"--history", c.history};
            if (dryRun) {
                options.arguments.insert(options.arguments.begin(), "--dry-run");
            }
            const auto result = test::runQmrankIn(dir.path(), options);
            EXPECT_EQ(result.out, "Runtime error 005 at 0005:000C.\r\n");
            const std::string speaker = dryRun ? "qmrank --dry-run" : "qmrank";
            std::string expected = c.words;
            expected.replace(expected.find("\n: "), 3, "\n" + speaker + ": ");
            EXPECT_TRUE(result.err.ends_with(expected)) << result.err;
            EXPECT_EQ(test::snapshot(dir.path()), before);
            fs::permissions(dir / "locked", fs::perms::owner_all);
        }
    }
}

// The words of a failure as the real run says them ("stopped ...") or as
// the dry run foretells them ("the run would stop ..."), made alike.
std::vector<std::string> wordsOf(const std::string& err, bool foretold) {
    const std::string speaker = foretold ? "qmrank --dry-run: " : "qmrank: ";
    const std::string verb = foretold ? "the run would stop " : "stopped ";
    std::vector<std::string> words;
    for (auto line : linesOf(err)) {
        if (!line.starts_with(speaker)) {
            continue;
        }
        line.erase(0, speaker.size());
        words.push_back(line.starts_with(verb) ? line.substr(verb.size()) : line);
    }
    return words;
}

// How a case's dry run is made: as the real run is, or in a process table
// of its own, where no other program on this machine waits to open a FIFO
// (which a dry run may take for the reader of any FIFO); or not at all,
// where no such table can be had.
enum class DryRun { Plain, Alone, None };

DryRun aloneWherePossible() {
    return std::system("unshare --pid --fork --mount-proc true >/dev/null 2>&1") == 0
               ? DryRun::Alone
               : DryRun::None;
}

// The dry run, then the real run, with --history file: both stop with
// message and in the same words, and every file of the game, every report
// and the history are as they were.
void expectStoppedBeforeTheGameChanges(const fs::path& dir, const std::string& file,
                                       test::ProgramOptions options, const std::string& message,
                                       DryRun how = DryRun::Plain) {
    const auto before = test::snapshot(dir);
    test::ProgramResult dry;
    if (how == DryRun::Alone) {
        auto alone = options;
        alone.arguments = {
            "--pid",     "--fork", "--mount-proc", test::qmrankBinary().string(), "--dry-run",
            "--history", file};
        dry = test::runProgram("unshare", dir, alone);
    } else if (how == DryRun::Plain) {
        options.arguments = {"--dry-run", "--history", file};
        dry = test::runQmrankIn(dir, options);
    }
    EXPECT_TRUE(test::snapshot(dir) == before) << "the dry run changed a file of the game";
    options.arguments = {"--history", file};
    const auto real = test::runQmrankIn(dir, options);
    EXPECT_EQ(real.out, message) << real.err;
    EXPECT_EQ(real.status, std::stoi(message.substr(14, 3)));
    const auto words = wordsOf(real.err, false);
    EXPECT_EQ(words.size(), 2u) << real.err;
    EXPECT_TRUE(test::snapshot(dir) == before) << "the run changed a file of the game";
    if (how != DryRun::None) {
        EXPECT_EQ(dry.out, message) << dry.err;
        EXPECT_EQ(dry.status, real.status);
        EXPECT_EQ(wordsOf(dry.err, true), words) << dry.err;
    }
}

// A history that could never take the run's line stops the run when it is
// opened, after the lock and before the first write to the game, and the
// dry run foretells it.
TEST(History, AHistoryThatCannotTakeTheLineStopsTheRunBeforeTheGameChanges) {
    struct Case {
        const char* what;
        const char* file;
        // Makes FILE in the game's directory; false where it cannot be made
        // here.
        std::function<bool(const fs::path&)> make;
        std::int64_t limitBelowTheHistory; // the file-size limit, so far below its size
        const char* message;
        DryRun dry = DryRun::Plain;
    };
    const auto node = [](mode_t kind) {
        return [kind](const fs::path& file) {
            return ::mknod(file.c_str(), kind | 0666, ::makedev(240, 0)) == 0; // no such device
        };
    };
    const Case cases[] = {
        {"a FIFO that nothing reads", "fifo",
         [](const fs::path& file) { return ::mkfifo(file.c_str(), 0666) == 0; }, -1,
         "Runtime error 152 at 0005:000C.\r\n", aloneWherePossible()},
        {"a block device, which is never written", "disk", node(S_IFBLK), -1,
         "Runtime error 005 at 0005:000C.\r\n"},
        {"a character device that is not there", "device", node(S_IFCHR), -1,
         "Runtime error 152 at 0005:000C.\r\n"},
        {"an immutable history", "history.jsonl",
         [](const fs::path& file) { return test::chattr(file, "+i"); }, -1,
         "Runtime error 005 at 0005:000C.\r\n"},
        // The run would make made.jsonl, where the link leads, in the game's
        // directory; nothing is made through a link.
        {"a link that leads to no file", "link.jsonl",
         [](const fs::path& file) {
             fs::create_symlink("made.jsonl", file);
             return true;
         },
         -1, "Runtime error 005 at 0005:000C.\r\n"},
        {"a history at the limit on file size", "history.jsonl",
         [](const fs::path&) { return true; }, 0, "Runtime error 101 at 0005:000C.\r\n"},
        {"a history past the limit on file size", "history.jsonl",
         [](const fs::path&) { return true; }, 1000, "Runtime error 101 at 0005:000C.\r\n"},
    };
    std::string unmade;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Appending game;
        if (!c.make(game.dir / c.file)) {
            unmade += std::string(unmade.empty() ? "" : ", ") + c.what;
            continue;
        }
        test::ProgramOptions options;
        if (c.limitBelowTheHistory >= 0) {
            options.fileSizeLimit =
                game.before.size() - static_cast<std::size_t>(c.limitBelowTheHistory);
        }
        expectStoppedBeforeTheGameChanges(game.dir.path(), c.file, options, c.message, c.dry);
        test::chattr(game.dir / c.file, "-i");
        if (c.dry == DryRun::None) {
            unmade += std::string(unmade.empty() ? "" : ", ") + "the dry run of " + c.what +
                      " (unshare --pid is not allowed)";
        }
    }
    if (!unmade.empty()) {
        GTEST_SKIP() << "not tried on this machine (no mknod, no chattr on this file system, or "
                        "no process table of its own): "
                     << unmade;
    }
}

// As a user without root's power over file modes: a read-only history, and
// one to be made in a directory that user cannot write.
TEST(History, AHistoryTheUserCannotWriteStopsTheRunBeforeTheGameChanges) {
    const auto nobody = test::unprivilegedRun();
    if (!nobody || ::geteuid() != 0) {
        GTEST_SKIP() << "needs root and setpriv, to run as nobody over files nobody owns";
    }
    for (const std::string file : {"history.jsonl", "closed/history.jsonl"}) {
        SCOPED_TRACE(file);
        Appending game;
        fs::create_directory(game.dir / "closed");
        ASSERT_EQ(::chown(game.dir.path().c_str(), 65534, 65534), 0);
        for (const auto& entry : fs::directory_iterator(game.dir.path())) {
            ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0);
        }
        fs::permissions(game.dir / "history.jsonl", fs::perms(0444));
        fs::permissions(game.dir / "closed", fs::perms(0555));
        expectStoppedBeforeTheGameChanges(game.dir.path(), file, *nobody,
                                          "Runtime error 005 at 0005:000C.\r\n");
        EXPECT_FALSE(fs::exists(game.dir / "closed/history.jsonl"));
    }
}

// Whether a thread of this process waits in the open of a FIFO, as the
// process table shows it; waits up to five seconds for one to get there.
bool aThreadWaitsToOpenAFifo() {
    for (int tries = 0; tries < 500; ++tries) {
        for (const auto& thread : fs::directory_iterator("/proc/self/task")) {
            std::ifstream wchan(thread.path() / "wchan");
            std::string where;
            if (std::getline(wchan, where) && where.starts_with("wait_for_partner")) {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A FIFO is written to, as a page's is: a reader that holds it open, or
// that waits in its open for a writer, gets the run's line. The dry run
// foretells no failure for the one that holds it open; of one that waits,
// the process table does not say which FIFO it waits for, so the dry run
// says it cannot tell (75).
TEST(History, AFifoThatIsReadGetsTheLine) {
    for (const bool waiting : {true, false}) {
        SCOPED_TRACE(waiting ? "a reader waiting to open it" : "a reader that holds it open");
        test::TempDir dir;
        world::demoWorld().writeTo(dir.path());
        const auto fifo = dir / "fifo";
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
        const int held = waiting ? -1 : ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_EQ(held < 0, waiting);
        auto reader = std::async(std::launch::async, [&fifo, held] {
            const int fd = held >= 0 ? held : ::open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
            // Until a writer comes, a read would find the end at once.
            pollfd ready{fd, POLLIN, 0};
            ::poll(&ready, 1, 30000);
            ::fcntl(fd, F_SETFL, 0);
            std::string got;
            char buffer[4096];
            for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) {
                got.append(buffer, static_cast<std::size_t>(n));
            }
            ::close(fd);
            return got;
        });
        if (waiting) {
            ASSERT_TRUE(aThreadWaitsToOpenAFifo()) << "the reader never reached its open";
        }
        const auto dry =
            test::runQmrankIn(dir.path(), test::withArguments({"--dry-run", "--history", "fifo"}));
        EXPECT_EQ(dry.status, waiting ? 75 : 0) << dry.err;
        EXPECT_EQ(dry.err.find("qmrank --dry-run: cannot tell") != std::string::npos, waiting)
            << dry.err;
        const auto real = test::runQmrankIn(dir.path(), test::withArguments({"--history", "fifo"}));
        EXPECT_EQ(real.status, 0) << real.out << real.err;
        // Frees a reader the run never reached.
        const int unblock = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (unblock >= 0) {
            ::close(unblock);
        }
        const auto lines = linesOf(reader.get());
        ASSERT_EQ(lines.size(), 1u);
        expectAgreement(json::parse(lines[0]), text(test::readFile(dir / "rankings.txt")), nullptr);
    }
}

// A dry run's answer never depends on a stranger. Nothing reads the FIFO
// given as the history, or in place of a report, while another program
// waits in its open of some other FIFO: the process table does not say
// which FIFO it waits for, so the dry run cannot tell whether the run would
// find a reader. It says so in words and in its JSON and ends with 75,
// never 0; the real run then stops with 152.
TEST(History, ADryRunThatCannotTellWhetherAFifoIsReadSaysSo) {
    struct Case {
        const char* fifo;
        std::vector<std::string> options;
        const char* message;
    };
    const Case cases[] = {
        {"fifo", {"--history", "fifo"}, "Runtime error 152 at 0005:000C.\r\n"},
        {"rankings.ans", {}, "Runtime error 152 at 0005:0001.\r\n"},
        {"rankings.txt", {}, "Runtime error 152 at 0005:0002.\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fifo);
        test::TempDir dir;
        world::demoWorld().writeTo(dir.path());
        const auto fifo = dir / c.fifo, other = dir / "other";
        fs::remove(fifo);
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
        ASSERT_EQ(::mkfifo(other.c_str(), 0666), 0);
        auto stranger = std::async(std::launch::async, [&other] {
            const int fd = ::open(other.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                ::close(fd);
            }
        });
        ASSERT_TRUE(aThreadWaitsToOpenAFifo()) << "the stranger never reached its open";
        const auto before = test::snapshot(dir.path());
        const auto with = [&c](std::vector<std::string> first) {
            first.insert(first.end(), c.options.begin(), c.options.end());
            return test::withArguments(first);
        };
        const auto dry = test::runQmrankIn(dir.path(), with({"--dry-run"}));
        EXPECT_EQ(dry.status, 75) << dry.err;
        const std::string words = std::string("nothing reads the FIFO ") + c.fifo + " now";
        EXPECT_NE(
            dry.err.find("qmrank --dry-run: cannot tell whether the run would complete: " + words),
            std::string::npos)
            << dry.err;
        EXPECT_NE(dry.err.find(std::string("at ") + std::string(c.message).substr(21, 9)),
                  std::string::npos)
            << dry.err;
        EXPECT_EQ(dry.err.find("Dry run: "), std::string::npos) << dry.err;
        const auto asJson = test::runQmrankIn(dir.path(), with({"--dry-run", "--json"}));
        EXPECT_EQ(asJson.status, 75) << asJson.err;
        const auto document = json::parse(asJson.out);
        EXPECT_EQ(document["status"], 75);
        EXPECT_NE(document.value("cannotTell", std::string()).find(words), std::string::npos)
            << asJson.out;
        EXPECT_TRUE(test::snapshot(dir.path()) == before) << "the dry run changed a file";
        const auto real = test::runQmrankIn(dir.path(), with({}));
        EXPECT_EQ(real.out, c.message) << real.err;
        EXPECT_EQ(real.status, 152);
        const int unblock = ::open(other.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (unblock >= 0) {
            ::close(unblock);
        }
        stranger.get();
    }
}

} // namespace
} // namespace qm
