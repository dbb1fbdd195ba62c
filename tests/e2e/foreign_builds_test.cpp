// A build for another system or processor leaves byte-identical files,
// progress lines, messages and statuses to this machine's build on the same
// games, pages and views: the Windows qmrank.exe (64- and 32-bit) under Wine,
// the ARM, 32-bit x86 and big-endian Linux builds under qemu-user. The build
// to compare is the build directory in QMRANK_FOREIGN_BUILD; its
// emulator.txt says how its programs start. (tests/CMakeLists.txt makes one
// test of this for each build in QMRANK_FOREIGN_BUILDS.)
#include "program.h"
#include "test_world.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>

namespace qm {
namespace {

struct Game {
    const char* what;
    world::World world;
    std::function<void(const std::filesystem::path&)> prepare = [](const auto&) {};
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
            GTEST_SKIP() << "QMRANK_FOREIGN_BUILDS named no build for another system or "
                            "processor to compare (run-tests names them)";
        }
        const std::filesystem::path build = named;
        for (const char* name : {"src/qmrank.exe", "src/qmrank"}) {
            if (std::filesystem::exists(build / name)) {
                program_ = build / name;
                break;
            }
        }
        ASSERT_FALSE(program_.empty()) << build << " holds no qmrank program";
        std::ifstream emulator(build / "emulator.txt");
        ASSERT_TRUE(emulator) << build << " has no emulator.txt";
        for (std::string word; std::getline(emulator, word);) {
            runner_.push_back(word);
        }
        ASSERT_FALSE(runner_.empty()) << build << " is a build this machine runs itself";
        if (runner_.front() == "wine") {
            // Wine's prefix beside the build directories (as run-tests has
            // it), never the user's ~/.wine, and no menu entries written
            // into the user's home.
            ::setenv("WINEPREFIX", (build.parent_path() / "wine-prefix").c_str(), 0);
            ::setenv("WINEDLLOVERRIDES", "winemenubuilder.exe=d", 1);
        }
    }

    // The build's qmrank in dir. qmrank never exits with status 1; Wine does
    // when it could not start the program at all (seen now and then while a
    // new prefix is still being set up), and then the start is made once
    // more.
    test::ProgramResult run(const std::filesystem::path& dir,
                            const std::vector<std::string>& args) const {
        std::vector<std::string> words(runner_.begin() + 1, runner_.end());
        words.push_back(program_.string());
        words.insert(words.end(), args.begin(), args.end());
        const auto start = [&] {
            return test::runProgram(runner_.front(), dir, test::withArguments(words));
        };
        auto result = start();
        if (runner_.front() == "wine" && result.status == 1 && result.out.empty() &&
            result.err.empty()) {
            std::printf("wine could not start %s; starting it again\n", program_.c_str());
            result = start();
        }
        return result;
    }

    // Both builds over the same game, made and prepared twice.
    void compare(const world::World& world, const std::vector<std::string>& args,
                 const std::function<void(const std::filesystem::path&)>& prepare) const {
        test::TempDir here, there;
        world.writeTo(here.path());
        world.writeTo(there.path());
        prepare(here.path());
        prepare(there.path());
        const auto expected = test::runQmrankIn(here.path(), test::withArguments(args));
        const auto actual = run(there.path(), args);
        EXPECT_EQ(actual.status, expected.status);
        EXPECT_EQ(actual.out, expected.out);
        EXPECT_EQ(actual.err, expected.err);
        EXPECT_EQ(test::snapshot(there.path()), test::snapshot(here.path()));
    }

  private:
    std::filesystem::path program_;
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
    };
    for (const auto& game : games) {
        SCOPED_TRACE(game.what);
        compare(game.world, {}, game.prepare);
    }
    // The views and the web pages, too, come out the same on both, and so does
    // a page that is refused.
    for (const auto& view : {std::vector<std::string>{"--dry-run"},
                             {"--explain", "--json"},
                             {"--html", "page.html", "--utf8", "page.txt"},
                             {"--dry-run", "--html", "page.html"},
                             {"--html", "PLAYER.QM"}}) {
        SCOPED_TRACE(view.front() + " " + view.back());
        compare(world::demoWorld(), view, [](const auto&) {});
    }
}

} // namespace
} // namespace qm
