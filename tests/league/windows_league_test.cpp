// qmrank-league.exe and qmrank.exe --league-packet under Wine: their keys,
// packets and merge are the Linux build's, byte for byte.
#include "league_support.h"
#include "test_world.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace qm::test {
namespace {

namespace fs = std::filesystem;

// The Windows build's directory, or nothing: the test is then skipped, or
// fails where every build must be there.
std::optional<fs::path> windowsBuild() {
    const char* exe = std::getenv("QMRANK_WINDOWS_EXE");
    if (exe == nullptr || *exe == '\0') {
        if (foreignBuildsRequired()) {
            ADD_FAILURE() << "QMRANK_WINDOWS_EXE is not set, and the run needs every build";
        }
        return std::nullopt;
    }
    return fs::path(exe).parent_path();
}

TEST(LeagueOnWindows, KeysPacketsAndTheMergeUnderWineAreTheLinuxBuilds) {
    const auto build = windowsBuild();
    if (!build) {
        GTEST_SKIP() << "QMRANK_WINDOWS_EXE is not set: no Windows build to try";
    }
    const fs::path league = *build / "qmrank-league.exe";
    if (!fs::exists(league)) {
        if (foreignBuildsRequired()) {
            ADD_FAILURE() << league << " was not built (scripts/mingw-sodium makes its libsodium)";
        }
        GTEST_SKIP() << league << " was not built: the Windows build had no libsodium";
    }
    LeagueOnDisk hub("Galaxy", {"Linux BBS"}, 71);
    auto& linux = hub.bbses()[0];
    const fs::path home = hub.root() / "windows";
    fs::create_directories(home / "game");
    fs::create_directories(home / "outbox");
    world::randomWorld(72).writeTo(home / "game");

    const auto made = runUnderWine(home, {league.string(), "keygen", "--league", "Galaxy", "--bbs",
                                          "Windows BBS", "league.key"});
    ASSERT_EQ(made.status, 0) << made.err;
    ASSERT_TRUE(made.out.ends_with("\r\n")) << made.out;
    // The line as a sysop pastes it into the hub's members file.
    writeText(hub.members(),
              linux.publicLine + "\n" + made.out.substr(0, made.out.size() - 2) + "\nround\t1\n");

    const auto run =
        runUnderWine(home / "game", {(*build / "qmrank.exe").string(), "--quiet", "--league-packet",
                                     "..\\outbox", "--league-key", "..\\league.key"});
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    const auto packets = snapshot(home / "outbox");
    ASSERT_EQ(packets.size(), 1u);
    fs::rename(home / "outbox" / packets[0].first, hub.inbound() / packets[0].first);
    hub.night(linux);
    hub.carry();

    // The same inbound and state merged by both builds.
    const TempDir elsewhere;
    const auto copy = elsewhere.path();
    for (const char* part : {"members.txt", "inbound", "state"}) {
        fs::copy(hub.root() / part, copy / part, fs::copy_options::recursive);
    }
    const auto windows = runUnderWine(copy, {league.string(), "merge", "--members", "members.txt",
                                             "--inbound", "inbound", "--state", "state", "--txt",
                                             "league.txt", "--html", "league.html"});
    ASSERT_EQ(windows.status, 0) << windows.err;
    const auto merged = hub.merge();
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(fileText(copy / "league.txt"), fileText(hub.root() / "league.txt"));
    EXPECT_EQ(fileText(copy / "league.html"), fileText(hub.root() / "league.html"));
    EXPECT_EQ(fileText(copy / "state" / "league-state.json"),
              fileText(hub.state() / "league-state.json"));
    auto rows = rowsOfRankings(fileText(home / "game" / "rankings.txt"), "Windows BBS");
    const auto own = rowsOfRankings(fileText(linux.game / "rankings.txt"), "Linux BBS");
    rows.insert(rows.end(), own.begin(), own.end());
    EXPECT_EQ(fileText(hub.root() / "league.txt"), expectedLeagueText("Galaxy", rows));
    EXPECT_TRUE(fs::is_empty(copy / "inbound" / "done") == false);
}

} // namespace
} // namespace qm::test
