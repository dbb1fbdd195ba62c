// The static site (--site DIR) judged from outside: a model of its own in
// Python (tests/e2e/site_model.py) computes the periods' boards, each
// player's nights, best and latest and the drawings' points from the
// history's lines over forty random nights, and reads the feed through
// feedparser; headless Chromium reads tonight's board and follows every
// link; a player whom a night does not touch keeps the very file of its
// page; ten years of nights build within the budget; a DIR that could be
// the game's is refused before the game changes.
#include "gamedata/game_record.h"
#include "program.h"
#include "report/cp437.h"
#include "report_text.h"
#include "test_world.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

// Starts qmrank as a child process on game directories built in temporary places, then judges what
// it leaves on disk, its exit status and its words on standard error. The tests write a world of
// players into a game directory, run the program with a history and a site path, and compare
// snapshots of the tree before and after. A page counts as kept only when its bytes, inode and
// time stamp all hold still. Tests that need feedparser or the browser skip themselves when it is
// not there. Budgets of time and memory are measured with a spawn and wait4 of their own, which
// hand this environment to the child.
extern char** environ;

namespace qm {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path Python = "/usr/bin/python3";
const fs::path Model = fs::path(QMRANK_SOURCE_DIR) / "tests/e2e/site_model.py";

// Copies the bytes as they are, with no decoding, so CP437 reports and UTF-8 feeds can be compared
// byte for byte.
std::string text(const fs::path& path) {
    const auto bytes = test::readFile(path);
    return {bytes.begin(), bytes.end()};
}

// The model's verdict on a site and its history: empty when it agrees.
std::string modelSays(const fs::path& dir, const fs::path& site, const fs::path& history,
                      const fs::path& ids = {}) {
    std::vector<std::string> arguments = {Model.string(), site.string(), history.string()};
    // An empty path drops the fourth word altogether. When it is given, the model is expected to
    // leave a file of entry IDs there, which the forty nights' test reads back.
    if (!ids.empty()) {
        arguments.push_back(ids.string());
    }
    // The exit status alone decides the verdict: with status 0 the answer is empty whatever was
    // printed, otherwise the status and standard error become the text that the failed assertion
    // shows.
    const auto result = test::runProgram(Python, dir, test::withArguments(arguments));
    return result.status == 0 ? "" : "status " + std::to_string(result.status) + ": " + result.err;
}

// The shell's status is 0 only if the interpreter starts and the import succeeds, so a missing
// Python and a missing module both lead to a skip.
bool modelRuns() {
    return std::system("/usr/bin/python3 -c 'import feedparser' >/dev/null 2>&1") == 0;
}

// What makes a page the very same file. Equal bytes are not enough: a page written again with the
// same content gets a new inode or a new time stamp and compares unequal.
struct FileState {
    std::string bytes;
    ino_t inode = 0;
    std::int64_t mtime = 0;
    friend bool operator==(const FileState&, const FileState&) = default;
};

// Keys are bare file names such as "12.html", in text order, so "10.html" comes before "2.html".
// The directory must exist, since the iterator throws if it cannot be opened.
std::map<std::string, FileState> pagesOf(const fs::path& players) {
    std::map<std::string, FileState> pages;
    for (const auto& entry : fs::directory_iterator(players)) {
        struct stat status {};
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and so compiles
        // only in a function returning void.
        EXPECT_EQ(::stat(entry.path().c_str(), &status), 0);
        // Seconds and nanoseconds are joined into one count: 2 s and 5 ns become 2000000005. The
        // braces around tv_sec widen it to 64 bits before the multiplication.
        pages[entry.path().filename().string()] = {
            text(entry.path()), status.st_ino,
            std::int64_t{status.st_mtim.tv_sec} * 1000000000 + status.st_mtim.tv_nsec};
    }
    return pages;
}

// Takes one line of the history, a whole JSON object, and throws if the line does not parse or a
// row has no whole number for its player.
std::set<int> playersOf(const std::string& line) {
    std::set<int> players;
    const json night = json::parse(line);
    for (const auto& row : night["rankings"]) {
        players.insert(row["player"].get<int>());
    }
    return players;
}

std::string lastLine(const fs::path& history) {
    const std::string all = text(history);
    // The search starts one byte before the closing newline, which would otherwise be found
    // itself. For "a\nb\n" it starts at index 2, finds the newline at 1 and yields "b\n"; with a
    // single line nothing is found and the text is returned from 0.
    const auto start = all.rfind('\n', all.size() - 2);
    return all.substr(start == std::string::npos ? 0 : start + 1);
}

// A name of a new ship: markup, quotes and bytes that are CP437 glyphs.
std::string shipNameFor(std::mt19937& random, int serial) {
    // Each piece strains a different step of the writing: tags and quotes need escaping in HTML
    // and XML, "&amp;" must come out as those five characters and not as one, "]]>" would end a
    // CDATA section, and the bytes from 0x80 up must be converted.
    const char* pieces[] = {"<b>", "&amp;", "\"", "'", "\x80\xe9", "\xb0\xdb", "Nova", "]]>"};
    // The serial number keeps names apart even when the same three pieces are drawn twice, so a
    // rename is a real change.
    std::string name = "Ship" + std::to_string(serial) + " ";
    for (int i = 0; i < 3; ++i) {
        name += pieces[random() % std::size(pieces)];
    }
    return name;
}

TEST(Site, FortyRandomNightsAgreeWithAModelOfTheHistory) {
    if (!modelRuns()) {
        GTEST_SKIP() << "python3-feedparser is missing: scripts/install-deps installs it";
    }
    test::TempDir dir;
    const fs::path game = dir / "game", site = dir / "site", history = dir / "history.jsonl";
    fs::create_directory(game);
    auto world = world::demoWorld();
    // A fixed seed gives the same forty nights on each run, so a failure can be repeated. Adding
    // or moving a draw changes the nights that follow it.
    std::mt19937 random(34);
    int serial = 0;
    // A slot is taken when its owner field is not zero; writing 0 there is how the nights below
    // make a player leave.
    const auto ranked = [&world](int p) {
        return readInt32(world.players[static_cast<std::size_t>(p)], field::owner) != 0;
    };
    std::map<std::string, FileState> before;
    std::string idsBefore;
    for (int night = 1; night <= 40; ++night) {
        SCOPED_TRACE("night " + std::to_string(night));
        for (int p = 2; p <= 80; ++p) {
            const auto chance = random() % 100;
            auto& record = world.players[static_cast<std::size_t>(p)];
            // Player 3 leaves on night 5 and its slot is taken on night 9;
            // player 31 leaves on night 30 for good.
            if ((p == 3 && night == 5) || (p == 31 && night == 30)) {
                writeInt32(record, field::owner, 0);
            } else if (p == 3 && night == 9) {
                world.rankedPlayer(p, 500000);
                setShipName(world.players[3], shipNameFor(random, ++serial));
            } else if (p == 31 && night > 30) {
                // Keeps the random branches from filling the slot again, so player 31 is still off
                // the board on night 40, when the kept pages are counted.
                continue;
            } else if (!ranked(p)) {
                // An empty slot is taken on about 3 nights in 100, by a ship with a new name. This
                // puts new ships on pages that older ones in the same slot had before.
                if (chance < 3) {
                    world.rankedPlayer(p, static_cast<std::int32_t>(random() % 300000));
                    setShipName(world.players[static_cast<std::size_t>(p)],
                                shipNameFor(random, ++serial));
                }
            } else if (chance < 4 && night > 1) {
                // The bands for a taken slot: 0 to 3 leaves, 4 to 7 renames, 8 to 49 gets a new
                // value, 50 and up stays as it was. On night 1 nobody leaves this way, so a draw
                // of 2 falls through to the rename.
                writeInt32(record, field::owner, 0);
            } else if (chance < 8) {
                setShipName(record, shipNameFor(random, ++serial));
            } else if (chance < 50) {
                world.rankedPlayer(p, static_cast<std::int32_t>(random() % 300000));
            }
        }
        world.writeTo(game);
        if (night == 40) {
            // Must be read before the run below, so that it holds the pages as night 39 left them.
            before = pagesOf(site / "players");
        }
        const auto run =
            test::runQmrankIn(game, test::withArguments({"--quiet", "--history", history.string(),
                                                         "--site", site.string()}));
        ASSERT_EQ(run.status, 0) << run.out << run.err;
        // The model is asked on nights 13, 26, 39 and 40. Night 39 matters for the IDs: its list
        // is the one that night 40's is compared with.
        if (night % 13 == 0 || night >= 39) {
            const fs::path ids = dir / ("ids" + std::to_string(night));
            ASSERT_EQ(modelSays(dir.path(), site, history, ids), "");
            if (night == 40) {
                const std::string now = text(ids);
                // Here idsBefore still holds night 39's list, as it is replaced only further down.
                // Night 40's list must begin with it unchanged and then go on, so an ID can be
                // added but not altered or moved.
                EXPECT_EQ(now.substr(0, idsBefore.size()), idsBefore)
                    << "an earlier night's entry changed its ID";
                EXPECT_GT(now.size(), idsBefore.size());
            }
            idsBefore = text(ids);
        }
    }
    // A player not on tonight's board keeps the file of its page, bytes and
    // time stamp; one on it has a page made anew.
    const auto tonight = playersOf(lastLine(history));
    const auto after = pagesOf(site / "players");
    std::size_t kept = 0;
    for (const auto& [page, state] : after) {
        // std::stoi reads the leading digits and stops at the dot: "31.html" gives 31. A file
        // whose name does not begin with a number would make it throw.
        const int player = std::stoi(page);
        if (tonight.count(player) == 0) {
            // Stops the test before at() could throw, and itself rules out a page that first
            // appears tonight for a player who is not on the board.
            ASSERT_TRUE(before.count(page)) << page;
            EXPECT_EQ(state, before.at(page))
                << page << " changed on a night without its player: " << lastLine(history);
            ++kept;
        } else {
            // Compares bytes only, so writing the old content anew would not pass. A page that did
            // not exist before is held against the empty string and must merely have content.
            EXPECT_NE(state.bytes, before.count(page) ? before.at(page).bytes : "") << page;
        }
    }
    EXPECT_GT(kept, 0u) << "player 31 left for good on night 30";
    // The build leaves nothing beside DIR.
    std::set<std::string> beside;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        beside.insert(entry.path().filename().string());
    }
    EXPECT_EQ(beside, (std::set<std::string>{"game", "site", "history.jsonl", "ids13", "ids26",
                                             "ids39", "ids40"}));
}

// What the dry run foretells is what the run does: the pages it names as
// written are the ones the run makes anew, and the site stays as it was.
TEST(Site, TheDryRunForetellsWhichPagesAreWrittenAndWhichKept) {
    test::TempDir dir;
    const fs::path game = dir / "game", site = dir / "site", history = dir / "history.jsonl";
    fs::create_directory(game);
    auto world = world::demoWorld();
    world.writeTo(game);
    const std::vector<std::string> arguments = {"--quiet", "--history", history.string(), "--site",
                                                site.string()};
    // The first run builds the site, so that the second has pages it can either keep or replace.
    ASSERT_EQ(test::runQmrankIn(game, test::withArguments(arguments)).status, 0);
    // Player 12 leaves: its page stays, the others change.
    writeInt32(world.players[12], field::owner, 0);
    world.writeTo(game);
    const auto before = pagesOf(site / "players");
    auto dry = arguments;
    dry.insert(dry.begin(), "--dry-run");
    const auto foretold = test::runQmrankIn(game, test::withArguments(dry));
    ASSERT_EQ(foretold.status, 0) << foretold.err;
    EXPECT_EQ(pagesOf(site / "players"), before) << "a dry run wrote to the site";
    ASSERT_EQ(test::runQmrankIn(game, test::withArguments(arguments)).status, 0);
    std::string written = "Site that would be built in " + site.string() + ": ";
    const auto after = pagesOf(site / "players");
    // These three come first in the foretold list and count as written on each run, so they are
    // put in without looking at their inodes.
    std::vector<std::string> made = {"index.html", "feed.atom", "board.json"};
    std::size_t kept = 0;
    for (const auto& [page, state] : after) {
        // The inode tells a kept file from one made anew even if both hold the same bytes. Nobody
        // joins between the two runs, so each page has an entry in before and at() does not throw.
        if (state.inode == before.at(page).inode) {
            ++kept;
        } else {
            made.push_back("players/" + page);
        }
    }
    EXPECT_EQ(kept, 1u) << "player 12's page alone is kept";
    // Sorts behind the three fixed names, by player number. substr(8) cuts "players/", so
    // "players/12.html" gives 12; in text order 10 would come before 2, which is not the order of
    // the program's list.
    std::sort(made.begin() + 3, made.end(), [](const std::string& a, const std::string& b) {
        return std::stoi(a.substr(8)) < std::stoi(b.substr(8));
    });
    // The count takes in the three fixed files: with ten pages of which one is kept, made holds 3
    // + 9 = 12 names and the line says 12 written, 1 kept.
    written += std::to_string(made.size()) + " pages written, " + std::to_string(kept) +
               " kept as they are\n";
    for (const auto& page : made) {
        written += "  " + page + "\n";
    }
    EXPECT_NE(foretold.err.find(written), std::string::npos) << foretold.err;
}

// Tonight's board as Chromium shows index.html is rankings.txt in CP437
// glyphs, a player's page names it so, and every link leads to a file of
// the site.
const char Probe[] = R"(<!DOCTYPE html>
<html><body><iframe id="index" src="site/index.html"></iframe>
<iframe id="player" src="site/players/50.html"></iframe><pre id="result"></pre><script>
let loaded = 0;
const read = () => {
  if (++loaded < 2) return;
  const index = document.getElementById('index').contentDocument;
  const player = document.getElementById('player').contentDocument;
  const links = d => [...d.querySelectorAll('a')].map(a => a.href);
  const result = {
    board: index.getElementById('board').innerText,
    heading: player.querySelector('h1').innerText,
    links: links(index).concat(links(player)),
  };
  document.getElementById('result').textContent = JSON.stringify(result).replace(
    /[^\x20-\x7e]|[<>&]/g, c => '\\u' + c.charCodeAt(0).toString(16).padStart(4, '0'));
};
document.getElementById('index').onload = read;
document.getElementById('player').onload = read;
</script></body></html>
)";

fs::path browser() {
    // The variable wins whenever it is set, even to nothing; an empty path does not exist, so the
    // test is then skipped.
    const char* chosen = std::getenv("QMRANK_BROWSER");
    return chosen != nullptr ? fs::path(chosen) : fs::path("/usr/bin/chromium-headless-shell");
}

TEST(Site, ChromiumShowsTonightsBoardAsRankingsTxtAndEveryLinkResolves) {
    if (!fs::exists(browser())) {
        GTEST_SKIP() << browser()
                     << " is missing: scripts/install-deps chromium-headless-shell installs it";
    }
    test::TempDir dir;
    const fs::path game = dir / "game";
    fs::create_directory(game);
    auto world = world::demoWorld();
    std::string name = "<i>&amp;\"'";
    // Adds the thirty bytes 0x80 to 0x9D behind the markup, so the heading checks both the
    // escaping and the conversion from CP437 in one name.
    for (int b = 0x80; b < 0x80 + 30; ++b) {
        name += static_cast<char>(b);
    }
    setShipName(world.rankedPlayer(50, 90000), name);
    world.writeTo(game);
    const auto arguments =
        test::withArguments({"--quiet", "--history", "../h.jsonl", "--site", "../site"});
    ASSERT_EQ(test::runQmrankIn(game, arguments).status, 0);
    // The second run adds another night to the history and replaces a site that is already there,
    // so the links are followed in a site that has been rebuilt.
    ASSERT_EQ(test::runQmrankIn(game, arguments).status, 0);
    // The probe lies beside the site because its frames use relative addresses such as
    // "site/index.html". It counts two load events before it reads, since either frame may finish
    // first.
    test::writeBytes(dir / "probe.html", test::bytesOf(Probe));
    // Chromium treats file pages as strangers to each other, so without
    // --allow-file-access-from-files the probe's script could not read its frames. --dump-dom
    // prints the page after the script has filled in the result.
    const auto shown = test::runProgram(
        browser(), dir.path(),
        test::withArguments({"--no-sandbox", "--allow-file-access-from-files", "--dump-dom",
                             "file://" + (dir / "probe.html").string()}));
    ASSERT_EQ(shown.status, 0) << shown.err;
    const std::string open = "<pre id=\"result\">";
    const auto start = shown.out.find(open), end = shown.out.find("</pre>", start);
    ASSERT_NE(start, std::string::npos) << shown.out.substr(0, 400);
    const json page = json::parse(shown.out.substr(start + open.size(), end - start - open.size()));
    EXPECT_EQ(page["board"].get<std::string>(), test::utf8OfReport(text(game / "rankings.txt")));
    EXPECT_EQ(page["heading"].get<std::string>(), utf8FromCp437(name) + " #50");
    // A floor on the number of links, without which the loop below would pass on pages that have
    // none.
    ASSERT_GT(page["links"].size(), 30u);
    for (const auto& link : page["links"]) {
        const std::string href = link.get<std::string>();
        ASSERT_TRUE(href.starts_with("file://")) << href;
        const fs::path target = fs::path(href.substr(7)).lexically_normal();
        EXPECT_TRUE(fs::is_regular_file(target)) << href;
        EXPECT_TRUE(target.string().starts_with((dir / "site").string())) << href;
    }
}

// A run's time and peak memory, through wait4.
struct Measured {
    // Stays -1 when the program could not be started, and is also -1 when a signal ended it, so a
    // caller that asserts 0 fails in both cases.
    int status = -1;
    double seconds = 0;
    // Linux reports ru_maxrss in KiB, so no conversion is needed.
    long peakKiB = 0;
};

// Runs qmrank in dir and waits for it. wait4 gives the usage of this one child, where
// RUSAGE_CHILDREN would give the largest peak among all children waited for so far.
Measured measure(const fs::path& dir, const std::vector<std::string>& arguments) {
    std::vector<std::string> words = {test::qmrankBinary().string()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into the strings of words, so words must not grow or change from here until the
    // spawn. The null pointer after the last one ends the list, as exec demands.
    for (auto& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Changes the directory in the child alone; relative paths such as "../site" resolve from
    // there while the test's own directory stays put.
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    const auto started = std::chrono::steady_clock::now();
    pid_t pid = 0;
    Measured measured;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        ADD_FAILURE() << "qmrank could not be started";
        return measured;
    }
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    // Read after wait4 has returned, so the time spans the whole life of the process, its start
    // included.
    measured.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    measured.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    measured.peakKiB = usage.ru_maxrss;
    return measured;
}

// 3,650 nights of full boards, 200 ships coming and going in 79 slots.
void tenYears(const fs::path& path) {
    std::mt19937 random(3650);
    // Indexed by player number, which is why it has 81 places although 0 and 1 go unused. -1 marks
    // a slot that has had no ship yet, and the first night fills all of them.
    std::vector<int> ship(81, -1);
    {
        // The stream is closed at the end of this block, so the whole history is on disk when the
        // function returns.
        std::ofstream history(path, std::ios::binary);
        for (int night = 0; night < 3650; ++night) {
            std::vector<std::pair<std::int64_t, int>> board;
            for (int p = 2; p <= 80; ++p) {
                // A ship gives way on about one night in 500, some seven times per slot over 3,650
                // nights. The new number may equal one that sails in another slot, so names can
                // repeat on a board.
                if (ship[static_cast<std::size_t>(p)] < 0 || random() % 500 == 0) {
                    ship[static_cast<std::size_t>(p)] = static_cast<int>(random() % 200);
                }
                board.emplace_back(random() % 2000000000, p);
            }
            // Sorting through reverse iterators puts the highest value first; between equal values
            // the higher player number leads. The rank is then simply the place in the list plus
            // one.
            std::sort(board.rbegin(), board.rend());
            json rows = json::array();
            for (std::size_t at = 0; at < board.size(); ++at) {
                const int p = board[at].second;
                rows.push_back(
                    {{"rank", at + 1},
                     {"player", p},
                     {"name",
                      "Ship <" + std::to_string(ship[static_cast<std::size_t>(p)]) + "> & \u2591"},
                     {"value", board[at].first},
                     {"team", nullptr},
                     {"types", {"FED"}},
                     {"previousRank", nullptr},
                     {"movement", nullptr}});
            }
            // Night 0 is 2017-01-01 and night 365 is 2018-01-01. Counting in days lets the
            // calendar supply month lengths and leap years, so each line gets a real date, one day
            // after the last.
            const auto day =
                std::chrono::sys_days{std::chrono::year{2017} / 1 / 1} + std::chrono::days{night};
            const std::chrono::year_month_day date{day};
            char time[32];
            std::snprintf(time, sizeof time, "%04d-%02u-%02uT03:00:00Z",
                          static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                          static_cast<unsigned>(date.day()));
            // dump() without an indent writes no line breaks, which keeps each night on one line
            // as the history's format needs.
            history << json{{"time", time},
                            {"weights", {{"d", 1}, {"e", 1}, {"f", 1}}},
                            {"rankings", rows}}
                           .dump()
                    << "\n";
        }
    }
}

TEST(Site, TenYearsOfNightsBuildInUnderTwoSecondsAnd64MiB) {
    test::TempDir dir;
    const fs::path game = dir / "game";
    fs::create_directory(game);
    world::demoWorld().writeTo(game);
    tenYears(dir / "history.jsonl");
    const auto run =
        measure(game, {"--quiet", "--history", "../history.jsonl", "--site", "../site"});
    ASSERT_EQ(run.status, 0);
    // One page per slot from 2 to 80 makes 79, however many of the 200 ships have passed through
    // them.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "site/players"), {}), 79);
#ifdef QMRANK_SANITIZED_PROGRAM
    // Returns from the test here, after the status and the number of pages have been asserted, so
    // a sanitized build is still held to those.
    GTEST_SKIP() << "a sanitized build is not held to the budget (" << run.seconds << " s, "
                 << run.peakKiB << " KiB)";
#endif
    EXPECT_LT(run.seconds, 2.0);
    EXPECT_LT(run.peakKiB, 64 * 1024);
    std::cout << "ten years: " << run.seconds << " s, " << run.peakKiB << " KiB\n";
}

// A DIR that could take the game with it, that holds what the site does
// not write, or whose parent cannot take the build beside it, is refused
// before anything changes, by the run and the dry run alike.
TEST(Site, ADirectoryThatIsNotTheSitesOwnIsRefusedBeforeTheGameChanges) {
    // One refusal. The site path is relative to the game directory, where the program runs; make
    // prepares the tree and may be null; an empty said is found in any text and so demands nothing
    // of the words.
    struct Case {
        const char* what;
        const char* site;
        std::function<void(const fs::path&)> make;
        int status = 5;
        std::string said = ""; // in the words on standard error
        bool asNobody = false; // run as an ordinary user
    };
    // Leaves a subdirectory and a file that are not the site's; the expected message names both,
    // the directory with a slash after it.
    const auto makeWww = [](const fs::path& dir) {
        fs::create_directories(dir / "www/blog");
        test::writeBytes(dir / "www/important.txt", {'x'});
    };
    // Status 3 is for a path whose parent cannot be reached, whether it is absent or leads through
    // a plain file. Status 5 is for a place that exists but is refused, or whose parent may not be
    // written.
    const Case cases[] = {
        {"the game's directory", ".", nullptr},
        {"the directory above the game", "..", nullptr},
        {"a directory holding player.qm", "../other",
         [](const fs::path& dir) {
             fs::create_directory(dir / "other");
             test::writeBytes(dir / "other/player.qm", {});
         }},
        {"a directory holding the history", "../keep", nullptr},
        {"a plain file", "../file",
         [](const fs::path& dir) { test::writeBytes(dir / "file", {}); }},
        {"a directory with files of the user's", "../www", makeWww, 5,
         "holds blog/, important.txt, which the site does not write"},
        {"a link to a directory with files of the user's", "../link",
         [makeWww](const fs::path& dir) {
             makeWww(dir);
             fs::create_directory_symlink("www", dir / "link");
         },
         5, "holds blog/, important.txt"},
        {"a player page's directory with more in it", "../www",
         [](const fs::path& dir) {
             fs::create_directories(dir / "www/players");
             test::writeBytes(dir / "www/players/notes.txt", {'x'});
         },
         5, "holds players/notes.txt"},
        {"a missing parent", "../nope/a/b", nullptr, 3, "is not found or is not a directory"},
        {"a path through a file", "../file/x",
         [](const fs::path& dir) { test::writeBytes(dir / "file", {}); }, 3,
         "is not found or is not a directory"},
        {"a parent the user may not write", "../ro/site",
         [](const fs::path& dir) { fs::create_directory(dir / "ro"); }, 5, "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::ProgramOptions options;
        if (c.asNobody) {
            // Permission bits do not hold root back, so the case of an unwritable parent means
            // something only as another user. Without the means to switch, this one case is passed
            // over and the rest still run.
            const auto nobody = test::unprivilegedRun();
            if (!nobody) {
                std::cout << "skipped \"" << c.what << "\": no setpriv to run as another user\n";
                continue;
            }
            options = *nobody;
        }
        test::TempDir dir;
        const fs::path game = dir / "game";
        fs::create_directory(game);
        fs::create_directory(dir / "keep");
        world::demoWorld().writeTo(game);
        test::writeBytes(dir / "keep/h.jsonl", {});
        if (c.make) {
            c.make(dir.path());
        }
        if (c.asNobody && options.user) {
            // The recursive iterator does not yield the directory it starts from, which is why the
            // top gets a chown of its own after the loop.
            for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
                ASSERT_EQ(::chown(entry.path().c_str(), 65534, 65534), 0);
            }
            ASSERT_EQ(::chown(dir.path().c_str(), 65534, 65534), 0);
        }
        if (c.asNobody) {
            // Takes the write permission away from ro alone, so that nothing can be created in it
            // while it can still be read and entered.
            fs::permissions(dir / "ro", fs::perms::owner_read | fs::perms::owner_exec);
        }
        // Taken once the tree is fully prepared, so the changes of owner and permission above do
        // not count as the program's doing.
        const auto before = test::snapshot(dir.path());
        const auto players = test::readFile(game / "PLAYER.QM");
        // Both runs use the same tree, the dry one first, and the comparison after the loop covers
        // them together: a trace left by either fails the case.
        for (const bool dry : {true, false}) {
            SCOPED_TRACE(dry ? "dry run" : "run");
            std::vector<std::string> arguments = {"--quiet", "--history", "../keep/h.jsonl",
                                                  "--site", c.site};
            if (dry) {
                arguments.insert(arguments.begin(), "--dry-run");
            }
            options.arguments = arguments;
            const auto run = test::runQmrankIn(game, options);
            EXPECT_EQ(run.status, c.status) << run.err;
            // Standard output must be exactly this line; status 5 gives "Runtime error 005 at
            // 0005:0013." The reason for the refusal goes to standard error.
            EXPECT_EQ(run.out,
                      "Runtime error 00" + std::to_string(c.status) + " at 0005:0013.\r\n");
            EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
        }
        EXPECT_EQ(test::readFile(game / "PLAYER.QM"), players);
        EXPECT_FALSE(fs::exists(game / "rankings.txt"));
        // The history began with no bytes, so a size of 0 shows that no night was added before the
        // refusal.
        EXPECT_EQ(fs::file_size(dir / "keep/h.jsonl"), 0u);
        EXPECT_EQ(test::snapshot(dir.path()), before);
        if (fs::exists(dir / "www")) {
            EXPECT_TRUE(fs::exists(dir / "www/blog") || fs::exists(dir / "www/players"));
        }
        if (c.asNobody) {
            fs::permissions(dir / "ro", fs::perms::owner_all);
        }
    }
}

// A DIR that is a link to a directory elsewhere stays a link, and the site
// is built beside where it leads and swapped in there, where a web server
// looks through the link.
TEST(Site, ALinkToTheSiteStaysALinkAndWhereItLeadsGetsTheSite) {
    test::TempDir dir;
    const fs::path game = dir / "game";
    fs::create_directories(game);
    fs::create_directories(dir / "srv/www");
    // The target is relative to the directory that holds the link, so it leads to srv/www inside
    // the temporary directory.
    fs::create_directory_symlink("srv/www", dir / "game-site");
    world::demoWorld().writeTo(game);
    const std::vector<std::string> arguments = {"--quiet", "--history", "../h.jsonl", "--site",
                                                "../game-site"};
    // The first run finds an empty directory behind the link, the second a site already built; the
    // link must outlive both.
    for (int night = 0; night < 2; ++night) {
        const auto run = test::runQmrankIn(game, test::withArguments(arguments));
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(fs::is_symlink(dir / "game-site"));
        // read_symlink returns the text stored in the link, so this fails even if the link were
        // made anew with an absolute path to the same place.
        EXPECT_EQ(fs::read_symlink(dir / "game-site"), "srv/www");
        EXPECT_TRUE(fs::exists(dir / "srv/www/index.html"));
        EXPECT_TRUE(fs::exists(dir / "srv/www/players"));
        // Nothing is left beside the link or where it leads.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir / "srv"), {}), 1);
        // The four are game, srv, the link game-site and h.jsonl.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), {}), 4);
    }
}

// A line of the history far longer than any night is read past, never
// held whole: it costs neither the memory nor the time it would.
TEST(Site, AHugeLineIsReadPastWithoutBeingHeld) {
    test::TempDir dir;
    const fs::path game = dir / "game";
    fs::create_directory(game);
    world::demoWorld().writeTo(game);
    const std::string night = "{\"time\":\"2026-12-20T03:00:00Z\",\"rankings\":[{\"rank\":1,"
                              "\"player\":2,\"name\":\"A\",\"value\":5}]}\n";
    {
        std::ofstream history(dir / "h.jsonl", std::ios::binary);
        // The long line opens a string here, takes 128 blocks of 1 MiB and is closed after the
        // loop. It is complete JSON with an ordinary night on either side, so its length is its
        // most striking trait.
        history << night << "{\"time\":\"";
        const std::string block(1 << 20, '7');
        for (int mib = 0; mib < 128; ++mib) {
            history << block;
        }
        history << "\",\"rankings\":[]}\n" << night;
    }
    const auto run = measure(game, {"--quiet", "--history", "../h.jsonl", "--site", "../site"});
    ASSERT_EQ(run.status, 0);
    // A feed below 64 KiB shows that the 128 MiB of digits did not find their way into the site.
    EXPECT_LT(fs::file_size(dir / "site/feed.atom"), 64u * 1024);
#ifdef QMRANK_SANITIZED_PROGRAM
    GTEST_SKIP() << "a sanitized build is not held to the budget (" << run.peakKiB << " KiB)";
#endif
    // The limit of 32 MiB is a quarter of the line's length, so a program that held the line whole
    // could not stay below it.
    EXPECT_LT(run.peakKiB, 32 * 1024) << "the line was held";
}

// A break while the site is built waits for the swap: nothing is left
// beside DIR, DIR holds this night's site, and the words say so.
TEST(Site, ABreakWhileTheSiteIsBuiltLeavesNothingBesideIt) {
    test::TempDir dir;
    const fs::path game = dir / "game";
    fs::create_directory(game);
    world::demoWorld().writeTo(game);
    // Ten years of nights make the build last long enough for the signal to fall within it.
    tenYears(dir / "history.jsonl");
    bool caught = false;
    // The run may finish before the signal is sent, so a miss is tried again, up to five times.
    for (int attempt = 0; attempt < 5 && !caught; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        const fs::path err = dir / "err.txt";
        const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(errFd, 0);
        const int pid = test::startQmrank(
            game, -1, errFd,
            test::withArguments({"--quiet", "--history", "../history.jsonl", "--site", "../site"}));
        ::close(errFd);
        // A build under way shows as an entry whose name ends in "-site". The finished directory
        // is called plain "site", which lacks the hyphen and does not match.
        const auto building = [&dir] {
            for (const auto& entry : fs::directory_iterator(dir.path())) {
                if (entry.path().filename().string().ends_with("-site")) {
                    return true;
                }
            }
            return false;
        };
        const auto start = std::chrono::steady_clock::now();
        // Looks every 200 microseconds so as not to miss a short build; the limit of 20 seconds
        // ends the wait if none is ever seen.
        while (!building() && std::chrono::steady_clock::now() - start < std::chrono::seconds(20)) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // Looks once more right before the signal, as the swap may have happened since the loop
        // ended. The child has not been waited for yet, so its process number cannot have passed
        // to another process.
        caught = building() && ::kill(pid, SIGTERM) == 0;
        const int status = test::waitFor(pid);
        if (!caught) {
            // A run that was not caught must have ended in the ordinary way, so a miss still tells
            // a finished run from a broken one.
            EXPECT_EQ(status, 0);
            continue;
        }
        EXPECT_EQ(status, 255);
        EXPECT_FALSE(building()) << "a build was left beside the site";
        EXPECT_TRUE(fs::exists(dir / "site/index.html"));
        EXPECT_NE(text(err).find("../site holds this night's site if it was swapped in before the "
                                 "break, else the night before's"),
                  std::string::npos)
            << text(err);
    }
    // Fails if all five attempts missed, since the checks on a break would then not have run at
    // all.
    EXPECT_TRUE(caught) << "no run was caught while it built the site";
}

// A build that a kill left beside DIR long ago, holding nothing but the
// site, is removed by the next run; one that is young, or holds anything
// else, is not the run's to remove.
TEST(Site, ABuildLeftLongAgoBesideTheSiteIsRemovedAndNoOther) {
    test::TempDir dir;
    const fs::path game = dir / "game";
    fs::create_directories(game);
    world::demoWorld().writeTo(game);
    // Builds a leftover directory shaped like a site, with a foreign file if asked.
    const auto leave = [&](const char* name, bool old, bool foreign) {
        fs::create_directories(dir / name / "players");
        test::writeBytes(dir / name / "index.html", {'x'});
        test::writeBytes(dir / name / "players/2.html", {'x'});
        if (foreign) {
            test::writeBytes(dir / name / "notes.txt", {'x'});
        }
        if (old) {
            // Must come last: creating an entry in a directory renews its time stamp, which would
            // make the build look young again.
            fs::last_write_time(dir / name,
                                fs::file_time_type::clock::now() - std::chrono::hours(2));
        }
    };
    // Only this one meets all three conditions. Each of the others breaks a single one: its age,
    // its contents, or its name, which has five characters in the middle where this has six.
    leave(".qmrank-Ab12Cd-site", true, false);
    leave(".qmrank-Young1-site", false, false);
    leave(".qmrank-Other1-site", true, true);
    leave(".qmrank-Ab12C-site", true, false); // not a build's name
    const auto dry =
        test::runQmrankIn(game, test::withArguments({"--dry-run", "--quiet", "--history",
                                                     "../h.jsonl", "--site", "../site"}));
    ASSERT_EQ(dry.status, 0) << dry.err;
    EXPECT_TRUE(fs::exists(dir / ".qmrank-Ab12Cd-site")) << "the dry run removed a build";
    const std::string foretold = "Build left beside it long ago that would be removed: ";
    // find and rfind agree when the sentence occurs once or not at all; the next check demands
    // that it occurs with the right name, so together they mean exactly once.
    EXPECT_EQ(dry.err.find(foretold), dry.err.rfind(foretold)) << dry.err;
    EXPECT_NE(dry.err.find(foretold + "../.qmrank-Ab12Cd-site\n"), std::string::npos) << dry.err;
    const auto run = test::runQmrankIn(
        game, test::withArguments({"--quiet", "--history", "../h.jsonl", "--site", "../site"}));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_FALSE(fs::exists(dir / ".qmrank-Ab12Cd-site"));
    EXPECT_TRUE(fs::exists(dir / ".qmrank-Young1-site"));
    EXPECT_TRUE(fs::exists(dir / ".qmrank-Other1-site"));
    EXPECT_TRUE(fs::exists(dir / ".qmrank-Ab12C-site"));
    EXPECT_TRUE(fs::exists(dir / "site/index.html"));
}

// Lines no run writes are passed over: a time that is not UTC to the
// second (markup in it, empty), rows that could not be a night's, and a
// line far too long, read past without being held.
TEST(Site, LinesNoRunWritesArePassedOverAndTheFeedStaysWellFormed) {
    if (!modelRuns()) {
        GTEST_SKIP() << "python3-feedparser is missing: scripts/install-deps installs it";
    }
    test::TempDir dir;
    const fs::path game = dir / "game", history = dir / "h.jsonl";
    fs::create_directories(game);
    world::demoWorld().writeTo(game);
    // dump() escapes quotes inside the time, so even the hostile strings below give a well-formed
    // line of JSON and only their meaning is wrong.
    const auto night = [](const std::string& time, const json& rows) {
        return json{{"time", time}, {"rankings", rows}}.dump() + "\n";
    };
    // json::array makes the outer list an array by name, while the inner lists of key and value
    // pairs become an object. The result is a board with one row.
    const json one = json::array({{{"rank", 1}, {"player", 2}, {"name", "A"}, {"value", 5}}});
    std::string lines = night("2026-12-20T03:00:00Z", one);
    lines += night("</title><script>x</script>]]> --", one);
    lines += night("", one);
    // Has the right shape but names a thirteenth month, so a check of digits and separators alone
    // would let it in.
    lines += night("2026-13-01T03:00:00Z", one);
    lines += night("2026-12-21 03:00:00", one);
    lines += night("2026-12-21T03:00:00Z",
                   json::array({{{"rank", 0}, {"player", 2}, {"name", "A"}, {"value", 5}}}));
    lines += night("2026-12-21T03:00:00Z",
                   json::array({{{"rank", -7}, {"player", 2}, {"name", "A"}, {"value", 5}}}));
    // Each row is fine by itself; the fault is that player 2 stands on the board twice.
    lines += night("2026-12-21T03:00:00Z",
                   json::array({{{"rank", 1}, {"player", 2}, {"name", "A"}, {"value", 5}},
                                {{"rank", 2}, {"player", 2}, {"name", "B"}, {"value", 4}}}));
    // One past the last slot, as players run from 2 to 80.
    lines += night("2026-12-21T03:00:00Z",
                   json::array({{{"rank", 1}, {"player", 81}, {"name", "A"}, {"value", 5}}}));
    lines += night(std::string(3 << 20, '1'), one);
    // A good night after all the bad lines: it appears in the feed only if reading goes on
    // properly behind the 3 MiB line.
    lines += night("2026-12-22T03:00:00Z", one);
    std::vector<std::uint8_t> bytes(lines.begin(), lines.end());
    test::writeBytes(history, bytes);
    const auto run = test::runQmrankIn(
        game, test::withArguments({"--quiet", "--history", "../h.jsonl", "--site", "../site"}));
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(modelSays(dir.path(), dir / "site", history), "");
    const std::string feed = text(dir / "site/feed.atom");
    // The word stands in one history line only. Searching for it without its brackets means that
    // even an escaped copy of that time would be found.
    EXPECT_EQ(feed.find("script"), std::string::npos);
    std::size_t entries = 0;
    for (auto at = feed.find("<entry>"); at != std::string::npos;
         at = feed.find("<entry>", at + 1)) {
        ++entries;
    }
    // Nine of the eleven lines are passed over. That leaves the nights of 20 and 22 December and
    // the one this run adds.
    EXPECT_EQ(entries, 3u) << "the first and last nights and tonight's";
    EXPECT_LT(fs::file_size(dir / "site/feed.atom"), 64u * 1024);
}

} // namespace
} // namespace qm
