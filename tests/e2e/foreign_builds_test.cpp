// A build for another system or processor leaves byte-identical files,
// progress lines, messages and statuses to this machine's build on the same
// games, pages and views: the Windows qmrank.exe (64- and 32-bit) under Wine,
// with the line ends of Windows in its text, and the ARM, 32-bit x86 and
// big-endian Linux builds under qemu-user. (What only Windows can show is
// tests/e2e/windows_build_test.cpp.) The build to compare is the build
// directory in QMRANK_FOREIGN_BUILD; its emulator.txt says how its programs
// start. (tests/CMakeLists.txt makes these tests for each build that
// QMRANK_FOREIGN_BUILDS names.)
#include "failure/sites.h"
#ifdef QMRANK_LEAGUE
#include "league/keys.h"
#include "league/packet.h"
#include "league/sender.h"
#endif
#include "program.h"
#include "run/arguments.h"
#include "run/failure_words.h"
#include "test_world.h"
#include "text_lines.h"

#include <cstdlib>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

namespace qm {
namespace {

using Prepare = std::function<void(const std::filesystem::path&)>;

struct Game {
    const char* what;
    world::World world;
    Prepare prepare = [](const auto&) {};
};

void remove(const std::filesystem::path& dir, const char* name) {
    std::filesystem::remove(dir / name);
}

// Names as a copy from DOS may leave them, and old reports in upper case.
void dosNames(const std::filesystem::path& dir) {
    for (const auto& [from, to] : {std::pair{"PLAYER.QM", "player.qm"},
                                   {"SECTOR.QM", "Sector.Qm"},
                                   {"warcond.dat", "WARCOND.DAT"}}) {
        std::filesystem::rename(dir / from, dir / to);
    }
    for (const char* report : {"RANKINGS.ANS", "RANKINGS.TXT"}) {
        test::writeBytes(dir / report, std::vector<std::uint8_t>(9000, 'o'));
    }
}

// The build's qmrank and how it starts here: the words of its emulator.txt
// (none for a build this machine runs itself) before the program.
class ForeignBuild : public testing::Test {
  protected:
    void SetUp() override {
        const char* named = std::getenv("QMRANK_FOREIGN_BUILD");
        if (named == nullptr || *named == '\0') {
            constexpr char none[] = "QMRANK_FOREIGN_BUILDS named no build for another system or "
                                    "processor to compare (./run-tests --all names them)";
            if (test::foreignBuildsRequired()) {
                FAIL() << none << ", and the run needs every build";
            }
            GTEST_SKIP() << none;
        }
        const std::filesystem::path build = named;
        for (const char* name : {"src/qmrank.exe", "src/qmrank"}) {
            if (std::filesystem::exists(build / name)) {
                program_ = build / name;
                break;
            }
        }
        ASSERT_FALSE(program_.empty()) << build << " holds no qmrank program";
        windows_ = program_.extension() == ".exe";
        std::ifstream emulator(build / "emulator.txt");
        ASSERT_TRUE(emulator) << build << " has no emulator.txt";
        for (std::string word; std::getline(emulator, word);) {
            runner_.push_back(word);
        }
        ASSERT_FALSE(runner_.empty()) << build << " is a build this machine runs itself";
        if (runner_.front() == "wine") {
            // Wine's prefix beside the build directories (as run-tests has
            // it), never the user's ~/.wine, and no menu entries written into
            // the user's home. Wine reads the arguments and makes file names
            // in the locale's character set: UTF-8, as the Linux build takes
            // them.
            ::setenv("WINEPREFIX", (build.parent_path() / "wine-prefix").c_str(), 0);
            ::setenv("WINEDLLOVERRIDES", "winemenubuilder.exe=d", 1);
            ::setenv("LC_ALL", "C.UTF-8", 1);
        }
    }

    // The build's qmrank in dir, started as its emulator.txt says.
    test::ProgramResult run(const std::filesystem::path& dir,
                            const std::vector<std::string>& args) const {
        std::vector<std::string> words(runner_.begin() + 1, runner_.end());
        words.push_back(program_.string());
        words.insert(words.end(), args.begin(), args.end());
        if (runner_.front() == "wine") {
            return test::runUnderWine(dir, std::move(words));
        }
        return test::runProgram(runner_.front(), dir, test::withArguments(words));
    }

    // This machine's text as the build's system writes it. The Windows
    // build ends its lines with CR LF; its host cannot tell a directory from
    // other refusals of access, so its words list the causes; its words and
    // its help are Windows' own.
    std::string asItsText(std::string text) const {
        if (!windows_) {
            return text;
        }
        const auto swap = [&text](std::string_view from, std::string_view to) {
            for (auto at = text.find(from); !from.empty() && at != std::string::npos;
                 at = text.find(from, at + to.size())) {
                text.replace(at, from.size(), to);
            }
        };
        // warcond.dat a directory, as POSIX tells it and as Windows does.
        const auto weightsRefused = [](platform::Refusal refusal, System system) {
            RunFailure failure{platform::code::AccessDenied, weightsSite::open};
            failure.refusal = refusal;
            return *failureWords(outcomeOf(failure), {}, {}, system);
        };
        const auto directory = weightsRefused(platform::Refusal::IsDirectory, System::Posix);
        const auto denied = weightsRefused(platform::Refusal::Unknown, System::Windows);
        swap(directory.reason, denied.reason);
        swap(directory.advice, denied.advice);
        const SystemWords& posix = systemWords(System::Posix);
        const SystemWords& windows = systemWords(System::Windows);
        // The attributes, the last of the causes of a refused write on POSIX
        // ("a, b, or c, or append-only ..."), are none of Windows' ("a, or b").
        const std::string lastCause = std::string(", or ") + posix.attributeCause;
        for (auto at = text.find(lastCause); at != std::string::npos; at = text.find(lastCause)) {
            text.erase(at, lastCause.size());
            const auto list = text.rfind('(', at);
            const auto before = text.rfind(", ", at);
            if (before != std::string::npos && (list == std::string::npos || before > list)) {
                text.replace(before, 2, ", or ");
            }
        }
        for (const auto& [ours, theirs] :
             {std::pair{posix.withoutAttribute, windows.withoutAttribute},
              {posix.tooManyFiles, windows.tooManyFiles},
              {posix.diskFull, windows.diskFull},
              {posix.freeSpace, windows.freeSpace},
              {PosixHelp.usage, WindowsHelp.usage},
              {PosixHelp.whereStatusesAre, WindowsHelp.whereStatusesAre}}) {
            swap(ours, theirs);
        }
        return test::withWindowsLineEnds(text);
    }

    // Both builds over the same game, made and prepared twice. A report on
    // standard output (the dry run's) is the report's own bytes everywhere.
    void compare(const world::World& world, const std::vector<std::string>& args,
                 const Prepare& prepare, bool reportOut = false) const {
        test::TempDir here, there;
        for (const auto* dir : {&here, &there}) {
            world.writeTo(dir->path());
            prepare(dir->path());
        }
        const auto expected = test::runQmrankIn(here.path(), test::withArguments(args));
        const auto actual = run(there.path(), args);
        EXPECT_EQ(actual.status, expected.status);
        EXPECT_EQ(actual.out, reportOut ? expected.out : asItsText(expected.out));
        EXPECT_EQ(actual.err, asItsText(expected.err));
        EXPECT_EQ(test::snapshot(there.path()), test::snapshot(here.path()));
    }

    std::filesystem::path program_;
    bool windows_ = false;
    std::vector<std::string> runner_;
};

TEST_F(ForeignBuild, GivesTheSameFilesAsThisMachinesBuild) {
    world::World shortSectors = world::randomWorld(5);
    shortSectors.sectors.resize(600);
    const Game games[] = {
        {"demo", world::demoWorld()},
        {"heaviest", world::heaviestWorld()},
        {"random 1", world::randomWorld(1)},
        {"random 2", world::randomWorld(2)},
        {"random 3", world::randomWorld(3)},
        {"short sector file", shortSectors},
        {"no port file", world::demoWorld(), [](const auto& dir) { remove(dir, "PORT.QM"); }},
        {"names in other case", world::randomWorld(6), dosNames},
        {"a directory in place of warcond.dat", world::demoWorld(),
         [](const auto& dir) {
             remove(dir, "warcond.dat");
             std::filesystem::create_directory(dir / "warcond.dat");
         }},
    };
    for (const auto& game : games) {
        SCOPED_TRACE(game.what);
        compare(game.world, {}, game.prepare);
    }
    // The views, the web pages and the bulletins, with movement or without,
    // too, come out the same on both, and so does a page that is refused: a
    // game file's name in any case, two pages on one file.
    for (const auto& view :
         {std::vector<std::string>{"--dry-run"},
          {"--explain", "--json"},
          {"--explain", "3"},
          {"--html", "page.html", "--utf8", "page.txt"},
          {"--movement", "--html", "page.html", "--utf8", "page.txt"},
          {"--dry-run", "--json", "--movement", "--utf8", "page.txt"},
          {"--dry-run", "--html", "page.html"},
          {"--movement", "--ctrl-a", "b.msg", "--pipe-codes", "b.asc", "--pcboard", "b.pcb",
           "--utf8-ansi", "b.utf8ans", "--html-fragment", "b.frag.html"},
          {"--dry-run", "--ctrl-a", "b.msg", "--utf8-ansi", "b.utf8ans"},
          {"--pcboard", "Rankings.ANS"},
          {"--html", "PLAYER.QM"},
          {"--html", "player.qm"},
          {"--utf8", "Rankings.txt"},
          {"--html", "a", "--utf8", "./a"},
          {"--html", "nodir/page.html"},
          {"--dry-run", "--utf8", "nodir/page.txt"},
          {"--dry-run", "--dry-run"},
          {"--version", "--help"},
          {"--help"}}) {
        SCOPED_TRACE(view.front() + " " + view.back());
        compare(
            world::demoWorld(), view, [](const auto&) {},
            view == std::vector<std::string>{"--dry-run"});
    }
}

// Page targets that mean the same on every system, each in a real run and
// a dry run: the same status, message, words and files on both.
TEST_F(ForeignBuild, GivesTheSameForEachPageTarget) {
    const auto oldFile = [](const char* name) {
        return [name](const std::filesystem::path& dir) {
            test::writeBytes(dir / name, test::bytesOf("last run's\r\n"));
        };
    };
    const auto oldReports = [](const std::filesystem::path& dir) {
        for (const char* report : {"rankings.ans", "rankings.txt"}) {
            test::writeBytes(dir / report, test::bytesOf("last run's\r\n"));
        }
    };
    const auto none = [](const std::filesystem::path&) {};
    const auto web = [](const std::filesystem::path& dir) {
        std::filesystem::create_directory(dir / "web");
    };
    const std::pair<std::vector<std::string>, Prepare> targets[] = {
        {{"--html", "page.html"}, none},
        {{"--html", "page.html"}, oldFile("page.html")},
        {{"--html", std::string(195, 'n') + ".html"}, none},
        {{"--html", "web"}, web},
        {{"--html", "player.qm"}, none},
        {{"--html", "Sector.Qm"}, none},
        {{"--utf8", "WARCOND.DAT"}, none},
        {{"--utf8", "Rankings.txt"}, oldReports},
        {{"--html", "./RANKINGS.ANS"}, oldReports},
    };
    for (const auto& [page, prepare] : targets) {
        for (const bool dryRun : {false, true}) {
            SCOPED_TRACE(page.back().substr(0, 20) + (dryRun ? ", dry run" : ""));
            auto args = page;
            if (dryRun) {
                args.insert(args.begin(), "--dry-run");
            }
            compare(world::demoWorld(), args, prepare);
        }
    }
}

// A new name reached through a linked directory and through the directory
// itself is one file on every system, refused before anything is opened;
// the same name in two directories is two.
TEST_F(ForeignBuild, KnowsANewPageByItsDirectory) {
    const auto dirs = [](const std::filesystem::path& dir) {
        std::filesystem::create_directory(dir / "w");
        std::filesystem::create_directory(dir / "v");
        std::filesystem::create_directory_symlink("w", dir / "wl");
    };
    for (const auto& pages : {std::vector<std::string>{"--html", "w/a", "--utf8", "wl/a"},
                              {"--html", "w/a", "--utf8", "v/a"}}) {
        SCOPED_TRACE(pages.back());
        test::TempDir game;
        world::demoWorld().writeTo(game.path());
        dirs(game.path());
        EXPECT_EQ(test::runQmrankIn(game.path(), test::withArguments(pages)).status,
                  pages.back() == "wl/a" ? 64 : 0);
        compare(world::demoWorld(), pages, dirs);
    }
}

#ifdef QMRANK_LEAGUE
// The packet of one box in dir: its name and bytes.
std::pair<std::string, std::string> onlyPacket(const std::filesystem::path& box) {
    std::vector<std::pair<std::string, std::string>> found;
    for (const auto& entry : std::filesystem::directory_iterator(box)) {
        const auto bytes = test::readFile(entry.path());
        found.emplace_back(entry.path().filename().string(),
                           std::string(bytes.begin(), bytes.end()));
    }
    EXPECT_EQ(found.size(), 1u) << box;
    return found.empty() ? std::pair<std::string, std::string>{} : found.front();
}

// The packet's "time" value put in place of another's.
std::string withTimeOf(std::string packet, const std::string& other) {
    constexpr std::string_view field = "\"time\":\"";
    const auto at = packet.find(field), from = other.find(field);
    EXPECT_NE(at, std::string::npos) << packet;
    EXPECT_NE(from, std::string::npos) << other;
    if (at != std::string::npos && from != std::string::npos) {
        constexpr std::size_t time = 20; // 2027-01-03T04:05:06Z
        packet.replace(at + field.size(), time, other.substr(from + field.size(), time));
    }
    return packet;
}

// A run with --league-packet leaves the same files and sends the same
// packet on both. Its time is each run's own second, so the other build's
// packet is held against this one's with this one's time, once its own
// signature has verified: Ed25519 gives one text under one key one
// signature, so the signature line is then the same too.
TEST_F(ForeignBuild, SendsTheSameLeaguePacket) {
    const auto cache = test::readFile(std::filesystem::path(std::getenv("QMRANK_FOREIGN_BUILD")) /
                                      "CMakeCache.txt");
    if (std::string(cache.begin(), cache.end()).find("QMRANK_LEAGUE:INTERNAL=ON") ==
        std::string::npos) {
        GTEST_SKIP() << "this build has no league: no libsodium of its system was there to link";
    }
    ASSERT_TRUE(league::cryptoReady());
    const auto key = league::newKey("Galaxy", "The Rusty \u00C6nchor");
    const auto member = league::readPublicLine(league::publicLine(key));
    ASSERT_TRUE(member);
    const std::vector<std::string> args = {"--league-packet", "box", "--league-key", "anchor.key"};
    const Game games[] = {
        {"demo", world::demoWorld()},
        {"random 3", world::randomWorld(3)},
        {"names in other case", world::randomWorld(6), dosNames},
    };
    for (const auto& game : games) {
        SCOPED_TRACE(game.what);
        test::TempDir here, there;
        for (const auto* dir : {&here, &there}) {
            game.world.writeTo(dir->path());
            game.prepare(dir->path());
            std::filesystem::create_directory(dir->path() / "box");
            const std::string text = league::keyFileText(key);
            test::writeBytes(dir->path() / "anchor.key",
                             std::vector<std::uint8_t>(text.begin(), text.end()));
            // As keygen leaves a key: private, its round and sequence beside it.
            std::filesystem::permissions(dir->path() / "anchor.key",
                                         std::filesystem::perms::owner_read |
                                             std::filesystem::perms::owner_write);
            const std::string state = league::keyStateText({});
            test::writeBytes(dir->path() / "anchor.key.state",
                             std::vector<std::uint8_t>(state.begin(), state.end()));
        }
        const auto expected = test::runQmrankIn(here.path(), test::withArguments(args));
        const auto actual = run(there.path(), args);
        ASSERT_EQ(expected.status, 0) << expected.err;
        EXPECT_EQ(actual.status, expected.status);
        EXPECT_EQ(actual.out, asItsText(expected.out));
        EXPECT_EQ(actual.err, asItsText(expected.err));
        EXPECT_EQ(test::snapshot(there.path()), test::snapshot(here.path()));
        const auto [name, packet] = onlyPacket(here.path() / "box");
        const auto [itsName, itsPacket] = onlyPacket(there.path() / "box");
        EXPECT_EQ(itsName, name);
        const auto read = league::readPacket(itsPacket, league::PacketKind::Member);
        ASSERT_TRUE(std::holds_alternative<league::ReadPacket>(read)) << itsPacket;
        const auto& signed_ = std::get<league::ReadPacket>(read);
        EXPECT_TRUE(league::verifies(signed_.body, signed_.signature, member->key));
        const auto end = itsPacket.find('\n');
        EXPECT_EQ(withTimeOf(itsPacket.substr(0, end + 1), packet), packet.substr(0, end + 1));
        if (itsPacket.substr(0, end) == packet.substr(0, end)) {
            EXPECT_EQ(itsPacket, packet);
        }
    }
}
#endif

// A name of any CP437 bytes goes into a pipe as the same UTF-8 bytes.
TEST_F(ForeignBuild, NamesGoToAPipeAsUtf8) {
    auto world = world::demoWorld();
    setShipName(world.players[3], "Zo\x89 \x01\xB2"); // "Zoë ☺▓" in CP437
    test::TempDir here, there;
    world.writeTo(here.path());
    world.writeTo(there.path());
    const auto onThisMachine =
        test::runQmrankIn(here.path(), test::withArguments({"--explain", "3"}));
    EXPECT_EQ(test::lineStarting(onThisMachine.out, "Player 3:"),
              "Player 3: Zo\u00EB \u263A\u2593 (team 1, FED)");
    const auto piped = run(there.path(), {"--explain", "3"});
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.out, asItsText(onThisMachine.out));
}

} // namespace
} // namespace qm
