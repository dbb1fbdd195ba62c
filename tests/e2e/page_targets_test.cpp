// What a page FILE (--html, --utf8, a bulletin's) may be, tried on the real file system in
// a real run and in a dry run: a file, a link, a directory, a device, a
// FIFO, a descriptor, a game file's name in any case or by another path,
// long names and names outside ASCII. The dry run must end as the real run
// does, and each must leave the game, the old page and everything beside
// them as expected, byte for byte.
#include "program.h"
#include "report/picture.h"
#include "report_text.h"
#include "test_world.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace qm {
namespace {

namespace fs = std::filesystem;

using Snapshot = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

Snapshot without(Snapshot files, const std::string& name) {
    std::erase_if(files, [&](const auto& file) { return file.first == name; });
    return files;
}

// Each case has a directory of its own: the game in g, beside it whatever the
// case needs outside the game.
struct Place {
    test::TempDir root;
    fs::path g = root / "g";
    Place() {
        fs::create_directory(g);
        world::demoWorld().writeTo(g);
    }
};

struct Ran {
    int status = -1;
    std::string out, err;
};

std::string readText(const fs::path& path) {
    return test::textOf(test::readFile(path));
}

// qmrank in dir, its standard output a pipe or a regular file (root/cap.out),
// as the case asks.
Ran runIn(const Place& place, const std::vector<std::string>& arguments, bool stdoutToFile) {
    if (!stdoutToFile) {
        const auto result = test::runQmrankIn(place.g, test::withArguments(arguments));
        return {result.status, result.out, result.err};
    }
    const fs::path out = place.root / "cap.out", err = place.root / "cap.err";
    const int outFd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int errFd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const int pid = test::startQmrank(place.g, outFd, errFd, test::withArguments(arguments));
    ::close(outFd);
    ::close(errFd);
    Ran ran{test::waitFor(pid), readText(out), readText(err)};
    fs::remove(out);
    fs::remove(err);
    return ran;
}

// The page of the demo game, from a plain run that writes it to page.html.
std::string demoPage(const char* option) {
    Place place;
    EXPECT_EQ(runIn(place, {option, "page"}, false).status, 0);
    return readText(place.g / "page");
}

// The dry run's failure in words, from its line on standard error; with
// advice, the line of advice after it too.
std::string wordsOf(const std::string& err, bool advice = false) {
    const std::string start = "qmrank --dry-run: the run would stop ";
    const auto at = err.find(start);
    if (at == std::string::npos) {
        return "";
    }
    const auto end = advice ? err.size() : err.find(".\n", at);
    return err.substr(at + start.size(), end - at - start.size());
}

// Every temporary file a page write could have left, anywhere under dir.
std::vector<std::string> leftovers(const fs::path& dir) {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.path().filename().string().starts_with(".qmrank-")) {
            found.push_back(entry.path().string());
        }
    }
    return found;
}

// A reader of a FIFO for as long as a run lasts.
class FifoReader {
  public:
    explicit FifoReader(const fs::path& fifo)
        : fd_(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)),
          thread_([this] { readUntilDone(); }) {}
    ~FifoReader() { finish(); }
    std::string finish() {
        if (thread_.joinable()) {
            done_ = true;
            thread_.join();
            drain();
            ::close(fd_);
        }
        return bytes_;
    }

  private:
    int fd_;
    std::string bytes_;
    std::atomic<bool> done_ = false;
    std::thread thread_;

    void drain() {
        char buffer[4096];
        ssize_t count = 0;
        while ((count = ::read(fd_, buffer, sizeof buffer)) > 0) {
            bytes_.append(buffer, static_cast<std::size_t>(count));
        }
    }
    void readUntilDone() {
        while (!done_) {
            drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
};

void link(const fs::path& from, const std::string& to) {
    fs::create_symlink(to, from);
}

// A socket bound at path and closed: the name stays, and nothing listens.
void bindSocket(const fs::path& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    ASSERT_LT(text.size(), sizeof address.sun_path);
    std::copy(text.begin(), text.end(), address.sun_path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const ::sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

std::string name(std::size_t length) {
    return std::string(length - 5, 'n') + ".html";
}

struct Target {
    const char* what;
    std::vector<std::string> arguments; // {g} is the game's directory, absolute
    int status;                         // 0 for a complete run
    // The start of the dry run's words on a failure, and of its advice on
    // the next line if given; {page} stands for the page's path as it was
    // given.
    std::string words;
    // Where the page must be: a path under the case's directory, "stdout",
    // "fifo", or nowhere ("").
    std::string page;
    std::function<void(const Place&)> prepare = [](const Place&) {};
    std::vector<std::string> links = {}; // links under the case's directory that must stay links
    bool stdoutToFile = false;           // standard output a regular file, not a pipe
};

// Each is refused before the game is changed, as the page's path is
// looked at then.
const std::string AtPage = "looking at where the web page goes, before the game is changed: ";
const std::string Denied = AtPage + "access to the --html file '{page}' is denied";
const std::string DeniedText =
    "looking at where the UTF-8 text goes, before the game is changed: access to the --utf8 "
    "file '{page}' is denied";
const std::string TooLong = AtPage + "the name of the --html file '{page}' is too long";
// Where the run can tell the one cause, it names it alone.
const std::string ADirectory = AtPage + "the --html file '{page}' is a directory";

std::vector<Target> targets() {
    const auto oldReports = [](const Place& p) {
        test::writeBytes(p.g / "rankings.ans", test::bytesOf("last run's report\r\n"));
        test::writeBytes(p.g / "rankings.txt", test::bytesOf("last run's report\r\n"));
    };
    const auto lowerCaseGame = [](const Place& p) {
        for (const char* file : {"PLAYER.QM", "SECTOR.QM", "PORT.QM"}) {
            std::string lower = file;
            std::transform(lower.begin(), lower.end(), lower.begin(),
                           [](char c) { return static_cast<char>(std::tolower(c)); });
            fs::rename(p.g / file, p.g / lower);
        }
    };
    std::vector<Target> all = {
        {"a new file", {"--html", "page.html"}, 0, "", "g/page.html"},
        {"an old page",
         {"--html", "page.html"},
         0,
         "",
         "g/page.html",
         [](const Place& p) { test::writeBytes(p.g / "page.html", test::bytesOf("old\n")); }},
        {"a link to a file outside, replaced",
         {"--html", "page.html"},
         0,
         "",
         "g/page.html",
         [](const Place& p) {
             test::writeBytes(p.root / "outside.html", test::bytesOf("old\n"));
             link(p.g / "page.html", "../outside.html");
         }},
        {"a dangling link, replaced",
         {"--html", "page.html"},
         0,
         "",
         "g/page.html",
         [](const Place& p) { link(p.g / "page.html", "../nowhere.html"); }},
        {"a link to a game file, replaced",
         {"--html", "page.html"},
         0,
         "",
         "g/page.html",
         [](const Place& p) { link(p.g / "page.html", "PLAYER.QM"); }},
        // Never followed, so no file a later run would take for the game's
        // is made where it leads.
        {"a link to a game file's name, the game's file in other case, replaced",
         {"--html", "page.html"},
         0,
         "",
         "g/page.html",
         [lowerCaseGame](const Place& p) {
             lowerCaseGame(p);
             link(p.g / "page.html", "PLAYER.QM");
         }},
        {"a directory",
         {"--html", "web"},
         5,
         ADirectory,
         "",
         [](const Place& p) { fs::create_directory(p.g / "web"); }},
        {"a link to a directory",
         {"--html", "web.html"},
         5,
         ADirectory,
         "",
         [](const Place& p) {
             fs::create_directory(p.g / "web");
             link(p.g / "web.html", "web");
         },
         {"g/web.html"}},
        {"a device",
         {"--html", "null.html"},
         0,
         "",
         "",
         [](const Place& p) { link(p.g / "null.html", "/dev/null"); },
         {"g/null.html"}},
        {"a FIFO with a reader",
         {"--html", "../fifo"},
         0,
         "",
         "fifo",
         [](const Place& p) { ::mkfifo((p.root / "fifo").c_str(), 0644); }},
        {"a FIFO without a reader",
         {"--html", "../fifo"},
         152,
         AtPage + "no program reads the --html file '{page}' (a FIFO with no reader).\n" +
             "qmrank --dry-run: start the program that reads it first",
         "",
         [](const Place& p) { ::mkfifo((p.root / "fifo").c_str(), 0644); }},
        {"a socket",
         {"--html", "../socket"},
         152,
         AtPage + "the --html file '{page}' is a socket, which no program opens as a file.\n" +
             "qmrank --dry-run: give the page a plain file",
         "",
         [](const Place& p) { bindSocket(p.root / "socket"); }},
        {"a link to a socket",
         {"--utf8", "../socket.txt"},
         152,
         "looking at where the UTF-8 text goes, before the game is changed: the --utf8 file "
         "'{page}' is a socket",
         "",
         [](const Place& p) {
             bindSocket(p.root / "socket");
             link(p.root / "socket.txt", "socket");
         },
         {"socket.txt"}},
        {"a descriptor link to a pipe",
         {"--html", "out"},
         0,
         "",
         "stdout",
         [](const Place& p) { link(p.g / "out", "/proc/self/fd/1"); },
         {"g/out"}},
        {"a descriptor link to a file",
         {"--html", "out"},
         0,
         "",
         "stdout",
         [](const Place& p) { link(p.g / "out", "/proc/self/fd/1"); },
         {"g/out"},
         true},
        {"the descriptor itself, a file",
         {"--html", "/proc/self/fd/1"},
         0,
         "",
         "stdout",
         [](const Place&) {},
         {},
         true},
        {"a /dev/stdout of links, a file",
         {"--html", "../dev/stdout"},
         0,
         "",
         "stdout",
         [](const Place& p) {
             fs::create_directory(p.root / "dev");
             link(p.root / "dev/fd", "/proc/self/fd");
             link(p.root / "dev/stdout", "fd/1");
         },
         {"dev/stdout", "dev/fd"},
         true},
        {"a link to a directory of descriptors",
         {"--html", "../fd/1"},
         0,
         "",
         "stdout",
         [](const Place& p) { link(p.root / "fd", "/proc/self/fd"); },
         {"fd"}},
        {"a descriptor that is not open",
         {"--html", "out"},
         6,
         AtPage + "the --html file '{page}' names a descriptor that is not open for writing",
         "",
         [](const Place& p) { link(p.g / "out", "/proc/self/fd/9"); },
         {"g/out"}},
        {"the file standard output is",
         {"--html", "../cap.out"},
         0,
         "",
         "stdout",
         [](const Place&) {},
         {},
         true},
        {"a missing directory",
         {"--html", "nodir/page.html"},
         3,
         AtPage + "a directory on the path to the --html file '{page}' is not found or is not a "
                  "directory",
         ""},
        {"a file as a directory",
         {"--html", "PORT.QM/page.html"},
         3,
         AtPage + "a directory on the path to the --html file '{page}' is not found or is not a "
                  "directory",
         ""},
        {"a name of 200 bytes", {"--html", name(200)}, 0, "", "g/" + name(200)},
        {"a name of 241 bytes", {"--html", name(241)}, 0, "", "g/" + name(241)},
        {"a name of 255 bytes", {"--html", name(255)}, 0, "", "g/" + name(255)},
        {"a name of 256 bytes", {"--html", name(256)}, 3, TooLong, ""},
        {"a name of 300 bytes", {"--html", name(300)}, 3, TooLong, ""},
        {"a path of 4,200 bytes",
         {"--html", std::string(4200, '/') + "{g}/page.html"},
         3,
         TooLong,
         ""},
        {"a name in Cyrillic", {"--html", "страница.html"}, 0, "", "g/страница.html"},
        {"a name in kana", {"--html", "ページ.html"}, 0, "", "g/ページ.html"},
        {"a directory in Cyrillic",
         {"--html", "Веб/page.html"},
         0,
         "",
         "g/Веб/page.html",
         [](const Place& p) { fs::create_directory(p.g / "Веб"); }},
        {"a name that is not UTF-8", {"--html", "\xff\xfe.html"}, 0, "", "g/\xff\xfe.html"},
        {"the game in DOS case, its file's own name",
         {"--html", "PLAYER.QM"},
         5,
         Denied,
         "",
         lowerCaseGame},
        {"old reports, one by another case",
         {"--utf8", "Rankings.txt"},
         5,
         DeniedText,
         "",
         oldReports},
        {"old reports, one by its path", {"--html", "{g}/RANKINGS.TXT"}, 5, Denied, "", oldReports},
        {"a report by a link to the game's directory",
         {"--html", "../gl/Rankings.ans"},
         5,
         Denied,
         "",
         [](const Place& p) { link(p.root / "gl", "g"); },
         {"gl"}},
        // Where the real run has made its reports by the time of the page,
        // the dry run must take the reports it only foresaw for them.
        {"a report not made yet, as a directory",
         {"--html", "rankings.txt/x"},
         3,
         AtPage + "a directory on the path to the --html file '{page}' is not found or is not a "
                  "directory",
         ""},
        {"a link to a report not made yet, as a directory",
         {"--html", "../w/sub/p.html"},
         3,
         AtPage + "a directory on the path to the --html file '{page}' is not found or is not a "
                  "directory",
         "",
         [](const Place& p) {
             fs::create_directory(p.root / "w");
             link(p.root / "w/sub", "../g/rankings.txt");
         },
         {"w/sub"}},
        {"a report not made yet, with a slash",
         {"--utf8", "./rankings.ans/"},
         3,
         "looking at where the UTF-8 text goes, before the game is changed: a directory on "
         "the path to the --utf8 file '{page}' is not found or is not a directory",
         ""},
        {"the file a dangling report link makes",
         {"--utf8", "../w/pub.txt"},
         5,
         DeniedText,
         "",
         [](const Place& p) {
             fs::create_directory(p.root / "w");
             link(p.g / "rankings.txt", "../w/pub.txt");
         },
         {"g/rankings.txt"}},
        // A link of the page's own name is replaced, never followed, though
        // it leads to a report the dry run has not made.
        {"a link to a report not made yet, replaced",
         {"--utf8", "../side/r.txt"},
         0,
         "",
         "side/r.txt",
         [](const Place& p) {
             fs::create_directory(p.root / "side");
             link(p.root / "side/r.txt", "../g/rankings.txt");
         }},
        {"a hard link to an old report",
         {"--utf8", "../side/r.txt"},
         5,
         DeniedText,
         "",
         [oldReports](const Place& p) {
             oldReports(p);
             fs::create_directory(p.root / "side");
             fs::create_hard_link(p.g / "rankings.txt", p.root / "side/r.txt");
         }},
    };
    for (const char* path : {"{g}/rankings.txt", "../g/rankings.txt", ".//rankings.txt"}) {
        all.push_back({path, {"--utf8", path}, 5, DeniedText, ""});
    }
    for (const char* file :
         {"player.qm", "Sector.Qm", "port.QM", "WARCOND.DAT", "Rankings.ans", "RANKINGS.TXT"}) {
        all.push_back({file, {"--html", file}, 5, Denied, ""});
    }
    // Each bulletin of a BBS package is refused where a page is, at its own
    // location.
    const std::pair<const char*, const char*> bulletins[] = {
        {"--ctrl-a", "looking at where the Ctrl-A bulletin goes"},
        {"--pipe-codes", "looking at where the pipe-code bulletin goes"},
        {"--pcboard", "looking at where the @X bulletin goes"},
        {"--utf8-ansi", "looking at where the UTF-8 ANSI bulletin goes"},
        {"--html-fragment", "looking at where the HTML fragment goes"}};
    const char* gameNames[] = {"Rankings.ANS", "player.qm", "WarCond.dat", "{g}/rankings.txt",
                               "SECTOR.QM"};
    for (std::size_t i = 0; i < std::size(bulletins); ++i) {
        const auto& [option, step] = bulletins[i];
        all.push_back({option,
                       {option, gameNames[i]},
                       5,
                       std::string(step) + ", before the game is changed: access to the " + option +
                           " file '{page}' is denied",
                       ""});
    }
    for (const char* path :
         {"./rankings.ans", ".//rankings.txt", "{g}/rankings.ans", "../g/rankings.txt",
          "../g/PORT.QM", "{g}/warcond.dat", "{g}/./SECTOR.QM", "../g/Player.qm"}) {
        all.push_back({path, {"--html", path}, 5, Denied, ""});
    }
    return all;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

std::string substituted(std::string argument, const Place& place) {
    const auto at = argument.find("{g}");
    if (at != std::string::npos) {
        argument.replace(at, 3, place.g.string());
    }
    return argument;
}

struct Outcome {
    std::string given; // the page's path as the run was given it
    Ran ran;
    Snapshot game, beside;  // the files of g and of the directory around it
    std::string page;       // where the case asks for it
    std::string pageBefore; // that file before the run, if it was one
};

Outcome tryTarget(const Target& target, bool dryRun) {
    Place place;
    target.prepare(place);
    std::vector<std::string> arguments;
    if (dryRun) {
        arguments.push_back("--dry-run");
    }
    for (const auto& argument : target.arguments) {
        arguments.push_back(substituted(argument, place));
    }
    Outcome outcome;
    outcome.given = substituted(target.arguments[1], place);
    std::optional<FifoReader> reader;
    if (target.page == "fifo") {
        reader.emplace(place.root / "fifo");
    }
    outcome.ran = runIn(place, arguments, target.stdoutToFile);
    if (reader) {
        outcome.page = reader->finish();
    } else if (target.page == "stdout") {
        outcome.page = outcome.ran.out;
    } else if (!target.page.empty() && fs::is_regular_file(place.root / target.page)) {
        outcome.page = readText(place.root / target.page);
    }
    const std::string pageName = fs::path(target.page).filename().string();
    outcome.game = without(test::snapshot(place.g), pageName);
    outcome.beside = without(test::snapshot(place.root.path()), pageName);
    for (const auto& link : target.links) {
        EXPECT_TRUE(fs::is_symlink(place.root / link)) << link << " is no longer a link";
    }
    EXPECT_EQ(leftovers(place.root.path()), std::vector<std::string>{})
        << "a temporary file was left";
    return outcome;
}

// The files of the case's game before any run, and after a plain run.
std::pair<Snapshot, Snapshot> gameBeforeAndAfterPlainRun(const Target& target) {
    Place place;
    target.prepare(place);
    const std::string pageName = fs::path(target.page).filename().string();
    const Snapshot before = without(test::snapshot(place.g), pageName);
    EXPECT_EQ(runIn(place, {}, false).status, 0);
    return {before, without(test::snapshot(place.g), pageName)};
}

TEST(PageTargets, EachEndsTheSameInARealRunAndADryRunAndLeavesWhatItShould) {
    const std::string html = demoPage("--html");
    const std::string utf8 = demoPage("--utf8");
    Place plain;
    ASSERT_EQ(runIn(plain, {}, false).status, 0);
    const std::string report = readText(plain.g / "rankings.txt");
    for (const auto& target : targets()) {
        SCOPED_TRACE(target.what);
        const Outcome real = tryTarget(target, false);
        const Outcome dry = tryTarget(target, true);
        // Each refusal is met as the run looks at where the page goes.
        const std::map<std::string, std::string> locations = {
            {"--html", "0005:0015"},         {"--utf8", "0005:0016"},
            {"--ctrl-a", "0005:0017"},       {"--pipe-codes", "0005:0018"},
            {"--pcboard", "0005:0019"},      {"--utf8-ansi", "0005:001A"},
            {"--html-fragment", "0005:001B"}};
        const std::string location = locations.at(target.arguments[0]);
        char message[64] = "";
        if (target.status != 0) {
            std::snprintf(message, sizeof message, "Runtime error %03d at %s.\r\n", target.status,
                          location.c_str());
        }
        EXPECT_EQ(real.ran.status, target.status) << real.ran.out << real.ran.err;
        EXPECT_EQ(dry.ran.status, target.status) << dry.ran.out << dry.ran.err;
        const std::string page = target.arguments[0] == "--html" ? html : utf8;
        if (target.page == "stdout") {
            EXPECT_EQ(real.page, page + message);
            EXPECT_EQ(dry.page, page + (target.status == 0 ? report : std::string(message)));
        } else {
            EXPECT_EQ(real.ran.out, message);
            EXPECT_EQ(dry.ran.out, target.status == 0 ? report : std::string(message));
            EXPECT_EQ(real.page, target.page.empty() ? "" : page) << "the page of the real run";
            EXPECT_EQ(dry.page, target.page.empty() ? "" : page) << "the page of the dry run";
        }
        // A path past 200 bytes is cut in the words, with its length.
        const std::string shown =
            dry.given.size() <= 200
                ? dry.given
                : dry.given.substr(0, 200) + "... (" + std::to_string(dry.given.size()) + " bytes)";
        const std::string words = replaced(target.words, "{page}", shown);
        EXPECT_TRUE(wordsOf(dry.ran.err, true).starts_with(words)) << words << "\n" << dry.ran.err;
        EXPECT_EQ(target.status == 0, wordsOf(dry.ran.err).empty()) << dry.ran.err;
        const auto [before, afterPlainRun] = gameBeforeAndAfterPlainRun(target);
        if (target.status == 0) {
            EXPECT_EQ(real.game, afterPlainRun) << "the game is not as a plain run leaves it";
        } else {
            EXPECT_EQ(real.game, before) << "a refused run changed the game";
        }
        EXPECT_EQ(dry.game, before) << "the dry run changed the game";
        EXPECT_EQ(real.beside, dry.beside) << "the files beside the game differ";
    }
}

// A page asked for on standard output (or a link to it) goes there, whatever
// standard output is, and the link or device stays as it was.
TEST(PageTargets, APageOnAStandardStreamIsWrittenThroughItNeverRenamedOver) {
    const std::string html = demoPage("--html");
    for (const auto& options :
         {std::optional<test::ProgramOptions>(test::ProgramOptions{}), test::unprivilegedRun()}) {
        if (!options) {
            continue;
        }
        SCOPED_TRACE(options->user ? "as nobody" : "as this user");
        Place place;
        fs::permissions(place.root.path(), fs::perms::all);
        fs::permissions(place.g, fs::perms::all);
        for (const auto& entry : fs::directory_iterator(place.g)) {
            fs::permissions(entry.path(), fs::perms(0666));
        }
        link(place.g / "out", "/proc/self/fd/1");
        const int outFd =
            ::open((place.root / "cap.html").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        auto run = *options;
        run.arguments = {"--html", "out"};
        const int pid = test::startQmrank(place.g, outFd, -1, run);
        ::close(outFd);
        EXPECT_EQ(test::waitFor(pid), 0);
        EXPECT_TRUE(fs::is_symlink(place.g / "out"));
        EXPECT_EQ(readText(place.root / "cap.html"), html);
    }
}

// The pipe holds less than the page, and nothing reads it: the run waits in
// the page's write until a break ends it.
TEST(PageTargets, ABreakEndsAPageStuckInAPipe) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(strsignal(signal));
        Place place;
        int pipeFds[2];
        ASSERT_EQ(::pipe2(pipeFds, O_CLOEXEC), 0);
        const int capacity = ::fcntl(pipeFds[1], F_SETPIPE_SZ, 4096);
        ASSERT_GT(capacity, 0);
        const auto [before, afterPlainRun] = gameBeforeAndAfterPlainRun(Target{});
        auto options = test::withArguments({"--html", "/proc/self/fd/1"});
        options.timeoutSeconds = 20;
        const int pid = test::startQmrank(place.g, pipeFds[1], -1, options);
        ::close(pipeFds[1]);
        int held = 0;
        for (int tries = 0; tries < 2000 && held < capacity; ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            ::ioctl(pipeFds[0], FIONREAD, &held);
        }
        ASSERT_EQ(held, capacity) << "the page never filled the pipe";
        // The break must come while the run waits in the page's write: the
        // system call /proc shows it in, not a time.
        bool writing = false;
        for (int tries = 0; tries < 4000 && !writing; ++tries) {
            std::ifstream call("/proc/" + std::to_string(pid) + "/syscall");
            long number = -1;
            writing = (call >> number) && number == SYS_write;
            if (!writing) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        ASSERT_TRUE(writing) << "the run never waited in the page's write";
        ::kill(pid, signal);
        bool killed = false;
        EXPECT_EQ(test::waitFor(pid, &killed), 255);
        EXPECT_FALSE(killed);
        ::close(pipeFds[0]);
        EXPECT_EQ(test::snapshot(place.g), afterPlainRun);
    }
}

TEST(PageTargets, AReplacedPageKeepsItsOwnerGroupAndMode) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "not root: no way to give a page another owner";
    }
    Place place;
    test::writeBytes(place.g / "page.html", test::bytesOf("old\n"));
    ASSERT_EQ(::chown((place.g / "page.html").c_str(), 65534, 33), 0);
    ASSERT_EQ(::chmod((place.g / "page.html").c_str(), 0640), 0);
    ASSERT_EQ(runIn(place, {"--html", "page.html"}, false).status, 0);
    struct stat status {};
    ASSERT_EQ(::stat((place.g / "page.html").c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 65534u);
    EXPECT_EQ(status.st_gid, 33u);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(readText(place.g / "page.html"), demoPage("--html"));

    // An ordinary user cannot give the page away; that is no failure.
    const auto nobody = test::unprivilegedRun();
    if (!nobody || !nobody->user) {
        return;
    }
    Place theirs;
    for (const fs::path& dir : {theirs.root.path(), theirs.g}) {
        ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
    }
    for (const auto& entry : fs::directory_iterator(theirs.g)) {
        ASSERT_EQ(::chown(entry.path().c_str(), 65534, 65534), 0);
    }
    test::writeBytes(theirs.g / "page.html", test::bytesOf("old\n"));
    ASSERT_EQ(::chmod((theirs.g / "page.html").c_str(), 0604), 0);
    auto run = *nobody;
    run.arguments = {"--html", "page.html"};
    const auto result = test::runQmrankIn(theirs.g, run);
    EXPECT_EQ(result.status, 0) << result.out;
    ASSERT_EQ(::stat((theirs.g / "page.html").c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 65534u);
    EXPECT_EQ(status.st_mode & 07777, 0604u);
}

// Files that a run must refuse before it opens anything or, where refused is
// false, take; "{g}" in an argument stands for the game's path.
struct Refusal {
    const char* what;
    std::vector<std::string> arguments;
    std::function<void(const Place&)> prepare = [](const Place&) {};
    bool refused = true;
};

// Each case in a place of its own, in a real run and in a dry run: a refused
// one must stop with status 64 and the message, say nothing on standard output
// and leave the game as it was; the others must run.
void expectRefusals(const std::vector<Refusal>& cases, const std::string& message) {
    for (const auto& refusal : cases) {
        for (const bool dryRun : {false, true}) {
            SCOPED_TRACE(std::string(refusal.what) + (dryRun ? ", dry run" : ""));
            Place place;
            refusal.prepare(place);
            const Snapshot before = test::snapshot(place.g);
            std::vector<std::string> arguments;
            if (dryRun) {
                arguments.push_back("--dry-run");
            }
            for (const auto& argument : refusal.arguments) {
                arguments.push_back(substituted(argument, place));
            }
            const Ran ran = runIn(place, arguments, false);
            if (!refusal.refused) {
                EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
                continue;
            }
            EXPECT_EQ(ran.status, 64);
            EXPECT_EQ(ran.err, message);
            EXPECT_EQ(ran.out, "");
            EXPECT_EQ(test::snapshot(place.g), before);
        }
    }
}

TEST(PageTargets, TwoPagesOnOneFileAreRefusedBeforeAnythingIsOpened) {
    const auto old = [](const Place& p) { test::writeBytes(p.g / "a", test::bytesOf("old\n")); };
    const std::vector<Refusal> pairs = {
        {"a new file by two spellings", {"--html", "a", "--utf8", "./a"}},
        {"an old file by two spellings", {"--html", "a", "--utf8", "./a"}, old},
        {"a new file by its path", {"--html", "{g}/a", "--utf8", "a"}},
        {"a new file through a directory and back",
         {"--html", "web/../a", "--utf8", "a"},
         [](const Place& p) { fs::create_directory(p.g / "web"); }},
        {"two hard links",
         {"--html", "a", "--utf8", "b"},
         [old](const Place& p) {
             old(p);
             fs::create_hard_link(p.g / "a", p.g / "b");
         }},
        {"a link and its file",
         {"--html", "l", "--utf8", "a"},
         [old](const Place& p) {
             old(p);
             link(p.g / "l", "a");
         }},
        {"a new file through a linked directory",
         {"--html", "../w/a", "--utf8", "../wl/a"},
         [](const Place& p) {
             fs::create_directory(p.root / "w");
             link(p.root / "wl", "w");
         }},
        {"a new file through /proc/self/cwd",
         {"--html", "/proc/self/cwd/../w/a", "--utf8", "../w/a"},
         [](const Place& p) { fs::create_directory(p.root / "w"); }},
        {"one new name in two directories",
         {"--html", "../w/a", "--utf8", "a"},
         [](const Place& p) { fs::create_directory(p.root / "w"); },
         false},
        {"standard output twice", {"--html", "/proc/self/fd/1", "--utf8", "/dev/fd/1"}},
        {"two files", {"--html", "a", "--utf8", "b"}, old, false},
        {"a dangling link and the file it names",
         {"--html", "l", "--utf8", "a"},
         [](const Place& p) { link(p.g / "l", "a"); },
         false},
    };
    expectRefusals(pairs, "qmrank: --html and --utf8 need two different files (see qmrank "
                          "--help)\n");
}

// The bulletins of the BBS packages are held apart from the pages and from
// each other the same way, by file.
TEST(PageTargets, TwoBulletinsOnOneFileAreRefusedBeforeAnythingIsOpened) {
    const auto old = [](const Place& p) { test::writeBytes(p.g / "a", test::bytesOf("old\n")); };
    expectRefusals({{"a new file by two spellings", {"--ctrl-a", "a", "--pcboard", "./a"}},
                    {"two hard links",
                     {"--ctrl-a", "a", "--pcboard", "b"},
                     [old](const Place& p) {
                         old(p);
                         fs::create_hard_link(p.g / "a", p.g / "b");
                     }},
                    {"two files", {"--ctrl-a", "a", "--pcboard", "b"}, old, false}},
                   "qmrank: --ctrl-a and --pcboard need two different files (see qmrank "
                   "--help)\n");
    expectRefusals({{"a link and its file",
                     {"--html", "l", "--html-fragment", "a"},
                     [old](const Place& p) {
                         old(p);
                         link(p.g / "l", "a");
                     }}},
                   "qmrank: --html and --html-fragment need two different files (see qmrank "
                   "--help)\n");
}

// The history and the picture are held apart from the pages and from each
// other by file, not by spelling: a run would write one over the other, and
// the history would be lost to a page every night.
TEST(PageTargets, TheHistoryAndThePictureOnAPageFileAreRefused) {
    const auto old = [](const Place& p) { test::writeBytes(p.g / "real", test::bytesOf("old\n")); };
    const auto w = [](const Place& p) { fs::create_directory(p.root / "w"); };
    // Each refusal names the two options given.
    std::vector<std::pair<Refusal, std::string>> pairs = {
        {{"the history and the page by two spellings", {"--history", "./h", "--html", "h"}},
         "--html and --history"},
        {{"an old history and the page by two spellings",
          {"--history", "./real", "--html", "real"},
          old},
         "--html and --history"},
        {{"the history through a link to the page",
          {"--history", "l", "--html", "real"},
          [old](const Place& p) {
              old(p);
              link(p.g / "l", "real");
          }},
         "--html and --history"},
        {{"the history and the text page by its path", {"--history", "{g}/h", "--utf8", "h"}},
         "--utf8 and --history"},
        {{"the history and a bulletin", {"--history", "h", "--utf8-ansi", "h"}},
         "--utf8-ansi and --history"},
        {{"the history and another page", {"--history", "h", "--html", "real"}, old, false}, ""},
    };
    if (picturesBuilt()) {
        const std::vector<std::pair<Refusal, std::string>> pictures = {
            {{"the text page and the picture", {"--utf8", "./p", "--png", "p"}},
             "--utf8 and --png"},
            {{"the picture by its path and the page", {"--png", "{g}/x", "--html", "x"}},
             "--html and --png"},
            {{"the picture and the page through a directory", {"--png", "x", "--html", "../g/x"}},
             "--html and --png"},
            {{"an old picture and the page", {"--png", "real", "--html", "./real"}, old},
             "--html and --png"},
            {{"the picture and a bulletin", {"--pcboard", "x", "--png", "x"}},
             "--pcboard and --png"},
            {{"the history and the picture", {"--history", "../w/h", "--png", "{g}/../w/h"}, w},
             "--history and --png"},
            {{"the picture and another page", {"--png", "x", "--html", "../w/x"}, w, false}, ""},
        };
        pairs.insert(pairs.end(), pictures.begin(), pictures.end());
    }
    for (const auto& [refusal, options] : pairs) {
        expectRefusals({refusal},
                       "qmrank: " + options + " need two different files (see qmrank --help)\n");
    }
}

// A block device would be written from its first byte, as a disk: it is
// refused, in a real run and in a dry run. The device number is one left
// for local use, so nothing answers to it if the refusal ever failed.
TEST(PageTargets, ABlockDeviceIsNeverWritten) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "not root: no way to make a block device";
    }
    for (const bool dryRun : {false, true}) {
        SCOPED_TRACE(dryRun ? "dry run" : "real run");
        Place place;
        ASSERT_EQ(::mknod((place.root / "disk").c_str(), S_IFBLK | 0600, makedev(240, 0)), 0);
        link(place.root / "disk.html", "disk");
        for (const char* page : {"../disk", "../disk.html"}) {
            std::vector<std::string> arguments = {"--html", page};
            if (dryRun) {
                arguments.insert(arguments.begin(), "--dry-run");
            }
            const Ran ran = runIn(place, arguments, false);
            EXPECT_EQ(ran.status, 5) << page;
            EXPECT_TRUE(ran.out.ends_with("Runtime error 005 at 0005:0015.\r\n")) << ran.out;
            if (dryRun) {
                EXPECT_NE(wordsOf(ran.err).find("a block device, which is never written"),
                          std::string::npos)
                    << ran.err;
            }
        }
        EXPECT_TRUE(fs::is_block_file(place.root / "disk"));
        EXPECT_TRUE(fs::is_symlink(place.root / "disk.html"));
    }
}

// Swaps two names in dir, over and over, until it is ended.
class NameSwapper {
  public:
    NameSwapper(const fs::path& dir, std::string a, std::string b)
        : dir_(::open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)), a_(std::move(a)),
          b_(std::move(b)), thread_([this] { swapUntilDone(); }) {}
    ~NameSwapper() {
        done_ = true;
        thread_.join();
        ::close(dir_);
    }

  private:
    int dir_;
    std::string a_, b_;
    std::atomic<bool> done_ = false;
    std::thread thread_;

    void swapUntilDone() {
        while (!done_) {
            ::renameat2(dir_, a_.c_str(), dir_, b_.c_str(), RENAME_EXCHANGE);
        }
    }
};

// How many times in a row a race is tried: enough that the faults these
// tests were made for were met several times each.
constexpr int RaceAttempts = 40;

// Everything of the case made the user's own, so that a run as that user
// could write the game if the page ever let it.
void giveTo(const Place& place, const test::ProgramOptions& user) {
    if (!user.user) {
        return;
    }
    for (const auto& entry : fs::recursive_directory_iterator(place.root.path())) {
        ASSERT_EQ(::lchown(entry.path().c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(::chown(place.root.path().c_str(), 65534, 65534), 0);
}

// What the page's name leads to is decided on the file opened, never on a
// look at the name before it: a name swapped between a device and a link to
// the player file must never let the page into the player file, as root or
// as the game's own user.
TEST(PageTargets, ANameSwappedUnderThePageNeverLetsItIntoTheGame) {
    const auto [before, afterPlainRun] = gameBeforeAndAfterPlainRun(Target{});
    for (const auto& user :
         {std::optional<test::ProgramOptions>(test::ProgramOptions{}), test::unprivilegedRun()}) {
        if (!user) {
            continue;
        }
        SCOPED_TRACE(user->user ? "as nobody" : "as this user");
        int hits = 0;
        for (int attempt = 0; attempt < RaceAttempts; ++attempt) {
            const bool dryRun = attempt % 4 != 3;
            Place place;
            const fs::path web = place.root / "www";
            fs::create_directory(web);
            link(web / "rankings.html", "/dev/null");
            link(web / "alt", "../g/PLAYER.QM");
            giveTo(place, *user);
            auto run = *user;
            run.arguments = {"--html", "../www/rankings.html"};
            if (dryRun) {
                run.arguments.insert(run.arguments.begin(), "--dry-run");
            }
            test::ProgramResult ran;
            {
                const NameSwapper swapper(web, "rankings.html", "alt");
                ran = test::runQmrankIn(place.g, run);
            }
            EXPECT_TRUE(ran.status == 0 || ran.status == 5) << ran.out << ran.err;
            // Refused as the path was looked at, the game is as it was.
            const bool ahead = ran.out.ends_with("at 0005:0015.\r\n");
            hits += test::snapshot(place.g) != (dryRun || ahead ? before : afterPlainRun);
        }
        EXPECT_EQ(hits, 0) << "runs whose page got into the game";
    }
}

// The temporary file and the rename are made in the directory whose
// identity was checked: a directory swapped on the path between them never
// lets the page or a temporary file into the game's directory.
TEST(PageTargets, ADirectorySwappedOnThePathNeverLetsThePageIntoTheGame) {
    const auto [before, afterPlainRun] = gameBeforeAndAfterPlainRun(Target{});
    int hits = 0;
    for (int attempt = 0; attempt < RaceAttempts; ++attempt) {
        const bool dryRun = attempt % 4 == 3;
        Place place;
        const fs::path web = place.root / "www";
        fs::create_directory(web);
        fs::create_directory(web / "sub");
        link(web / "alt", place.g.string());
        std::vector<std::string> arguments = {"--utf8", "../www/sub/rankings.txt"};
        if (dryRun) {
            arguments.insert(arguments.begin(), "--dry-run");
        }
        Ran ran;
        {
            const NameSwapper swapper(web, "sub", "alt");
            ran = runIn(place, arguments, false);
        }
        EXPECT_TRUE(ran.status == 0 || ran.status == 5) << ran.out << ran.err;
        // Refused as the path was looked at, the game is as it was.
        const bool ahead = ran.out.ends_with("at 0005:0016.\r\n");
        hits += test::snapshot(place.g) != (dryRun || ahead ? before : afterPlainRun);
    }
    EXPECT_EQ(hits, 0) << "runs that changed the game's directory";
}

// A whole path up to the longest the system takes, with a short final name:
// the temporary file is named in the page's directory, so its name adds
// nothing to the path.
TEST(PageTargets, APathOfNearlyTheLongestTakesAPage) {
    const std::string page = demoPage("--html");
    for (const std::size_t length : {4088u, 4095u}) {
        SCOPED_TRACE(length);
        Place place;
        // "../d/" + directories + "/p.html", made a directory at a time, as
        // the whole is longer than a path the system takes from here.
        const std::string start = "../d", end = "/p.html";
        std::vector<std::string> directories;
        std::size_t used = start.size() + end.size();
        while (used < length) {
            const std::size_t part = std::min<std::size_t>(200, length - used - 1);
            directories.push_back(std::string(part == 0 ? 1 : part, 'd'));
            used += 1 + directories.back().size();
        }
        std::string path = start;
        for (const auto& directory : directories) {
            path += "/" + directory;
        }
        path += end;
        ASSERT_EQ(path.size(), length);
        fs::create_directory(place.root / "d");
        // One descriptor a level, so that the tree can be taken down again
        // a name at a time.
        std::vector<int> levels = {
            ::open((place.root / "d").c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)};
        for (const auto& directory : directories) {
            ASSERT_EQ(::mkdirat(levels.back(), directory.c_str(), 0755), 0);
            levels.push_back(
                ::openat(levels.back(), directory.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        }
        const Ran ran = runIn(place, {"--html", path}, false);
        EXPECT_EQ(ran.status, 0) << ran.out;
        const int fd = ::openat(levels.back(), "p.html", O_RDONLY | O_CLOEXEC);
        std::string written(page.size() + 1, '\0');
        const ssize_t count = fd < 0 ? -1 : ::read(fd, written.data(), written.size());
        written.resize(count < 0 ? 0 : static_cast<std::size_t>(count));
        if (fd >= 0) {
            ::close(fd);
        }
        ::unlinkat(levels.back(), "p.html", 0);
        for (std::size_t level = directories.size(); level > 0; --level) {
            ::close(levels[level]);
            ::unlinkat(levels[level - 1], directories[level - 1].c_str(), AT_REMOVEDIR);
        }
        ::close(levels.front());
        EXPECT_EQ(written, page);
    }
}

// A page on a file system that takes none, mounted in a mount namespace that
// only the run lives in: a read-only one, and /proc, whose files exist but
// whose directories take no new file (a page is written as a new file renamed
// over FILE); and the game itself on a read-only one, which is told as a
// page there is. The real run and the dry run say what happened, alike.
TEST(PageTargets, AFileSystemThatTakesNoPageIsToldAsItIs) {
    struct Mounted {
        const char* what;
        const char* mount; // the commands that mount it, run in the game's directory
        std::vector<std::string> page;
        int status;
        std::string message, words, advice;
    };
    const std::string AtText =
        "writing the UTF-8 text, after the reports and PLAYER.QM are complete: ";
    const Mounted cases[] = {
        {"a read-only file system",
         "mount -t tmpfs -o ro tmpfs ../m",
         {"--html", "../m/page.html"},
         150,
         "Runtime error 150 at 0005:0015.\r\n",
         AtPage + "the file system of the --html file '../m/page.html' is read-only "
                  "(write-protected)",
         "give the page a path on a file system the run may write"},
        {"a file of /proc",
         "mount -t proc proc ../m",
         {"--utf8", "../m/version"},
         3,
         "Runtime error 003 at 0005:0009.\r\n",
         AtText + "the directory of the --utf8 file '../m/version' takes no new file (as /proc "
                  "does), and the page is written whole as a new file renamed over it",
         "give the page a path in a directory of ordinary files"},
        // The game's own directory mounted again over itself, read-only, and
        // entered again by its name.
        {"the game on a read-only file system",
         "mount --bind . . && mount -o remount,bind,ro . && cd \"$PWD\"",
         {},
         150,
         "Runtime error 150 at 0001:0001.\r\n",
         "opening PLAYER.QM: the file system of PLAYER.QM is read-only (write-protected)",
         "mount the file system of PLAYER.QM read-write and run again"},
    };
    for (const auto& c : cases) {
        for (const bool dryRun : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (dryRun ? ", dry run" : ", real run"));
            Place place;
            fs::create_directory(place.root / "m");
            const std::string script = std::string(c.mount) + " || exit 99; exec \"$0\" \"$@\"";
            std::vector<std::string> arguments = {"-m", "sh", "-c", script,
                                                  test::qmrankBinary().string()};
            if (dryRun) {
                arguments.push_back("--dry-run");
            }
            arguments.insert(arguments.end(), c.page.begin(), c.page.end());
            const auto ran =
                test::runProgram("/usr/bin/unshare", place.g, test::withArguments(arguments));
            if (ran.status == 99 || ran.status == 1) {
                GTEST_SKIP() << "no mount namespace here (unshare -m): " << ran.err;
            }
            EXPECT_EQ(ran.status, c.status) << ran.out << ran.err;
            EXPECT_TRUE(ran.out.ends_with(c.message)) << ran.out;
            const std::string speaker = dryRun ? "qmrank --dry-run: " : "qmrank: ";
            EXPECT_TRUE(ran.err.ends_with(speaker + (dryRun ? "the run would stop " : "stopped ") +
                                          c.words + ".\n" + speaker + c.advice + ".\n"))
                << ran.err;
        }
    }
}

} // namespace
} // namespace qm
