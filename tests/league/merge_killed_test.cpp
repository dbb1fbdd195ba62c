// A real qmrank-league merge killed with SIGKILL before each of its renames,
// links, removals, writes and syncs in turn (strace injects the signal):
// every file it keeps is its old self or its new one, never part of either,
// and the next merge ends as one that was never killed. (A kill, unlike a
// break, cannot be held off: the hidden new file of a write it cut short
// stays beside its target, which no merge reads and no mailer sends.)
#include "league_support.h"

#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>

namespace qm::test {
namespace {

namespace fs = std::filesystem;

constexpr char Strace[] = "/usr/bin/strace";

// Every regular file under dir, by its path from dir. A packet the hub
// signed holds the merge's own second and a signature over it: they are
// left out, as two merges never share them.
std::map<std::string, std::string> treeOf(const fs::path& dir) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        std::string bytes = fileText(entry.path());
        if (entry.path().extension() == ".qmlb") {
            bytes = bytes.substr(0, bytes.find('\n'));
            constexpr std::string_view field = "\"time\":\"";
            if (const auto at = bytes.find(field); at != std::string::npos) {
                bytes.replace(at + field.size(), 20, 20, 'T');
            }
        }
        tree[fs::relative(entry.path(), dir).string()] = std::move(bytes);
    }
    return tree;
}

// Whether path is a new file that a write beside its target had made and not
// yet renamed when the kill came: hidden, so that no mailer sends it, and
// never read as a packet, a state or a board.
bool leftBeside(const std::string& path) {
    return fs::path(path).filename().string().starts_with(".qmrank-");
}

// The tree without those.
std::map<std::string, std::string> named(std::map<std::string, std::string> tree) {
    std::erase_if(tree, [](const auto& file) { return leftBeside(file.first); });
    return tree;
}

// The paths where two trees differ, for a message that can be read.
std::string differences(const std::map<std::string, std::string>& got,
                        const std::map<std::string, std::string>& wanted) {
    std::string paths;
    for (const auto& [path, bytes] : got) {
        const auto other = wanted.find(path);
        if (other == wanted.end() || other->second != bytes) {
            paths += path + (other == wanted.end() ? " (not wanted)\n" : " (other bytes)\n");
        }
    }
    for (const auto& [path, bytes] : wanted) {
        if (!got.contains(path)) {
            paths += path + " (missing)\n";
        }
    }
    return paths;
}

// The hub's state as it stands between merges: without what a merge
// still had to do (its pending moves) and had published.
nlohmann::json settled(const std::string& state) {
    auto document = nlohmann::json::parse(state, nullptr, false);
    if (document.is_object()) {
        document.erase("pending");
        document.erase("published");
    }
    return document;
}

class KilledMerge : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!fs::exists(Strace)) {
            GTEST_SKIP() << "strace is not installed (scripts/install-deps installs it)";
        }
        const auto tried =
            runProgram(Strace, hub_.path(), withArguments({"-qq", "-o", "/dev/null", "/bin/true"}));
        if (tried.status != 0) {
            GTEST_SKIP() << "strace cannot trace here (ptrace is not permitted): " << tried.err;
        }
        // Tonight's inbound: a board from each member that supersedes the
        // one the state holds, a replay of an old one and a changed one.
        const auto made = runLeague(league_.root(), {"keygen", "--league", "Galaxy", "--bbs", "Hub",
                                                     (hub_ / "hub.key").string()});
        ASSERT_EQ(made.status, 0) << made.err;
        for (auto& bbs : league_.bbses()) {
            league_.night(bbs);
        }
        league_.carry();
        ASSERT_EQ(league_.merge().status, 0);
        fs::copy(league_.members(), hub_ / "members.txt");
        fs::copy(league_.state(), hub_ / "state", fs::copy_options::recursive);
        fs::create_directories(hub_ / "inbound");
        fs::create_directories(hub_ / "published");
        const auto old = league_.inbound() / "done";
        const auto replay = *fs::directory_iterator(old);
        fs::copy(replay.path(), hub_ / "inbound" / replay.path().filename());
        for (auto& bbs : league_.bbses()) {
            const auto packet = league_.night(bbs);
            fs::copy(packet, hub_ / "inbound" / packet.filename());
        }
        std::string changed = fileText(hub_ / "inbound" / replay.path().filename());
        changed[changed.find("\"value\":") + 8] ^= 1;
        writeText(hub_ / "inbound" / "qmlp-changed-on-the-wire.qmlp", changed);
        for (const char* output : {"league.ans", "league.txt", "league.html", "league.json"}) {
            fs::copy(league_.root() / output, hub_ / output);
        }
        start_ = treeOf(hub_.path());
    }

    // A copy of the hub before tonight's merge.
    void copyHub(const fs::path& to) const {
        fs::copy(hub_.path(), to, fs::copy_options::recursive);
    }

    std::vector<std::string> mergeWords(const fs::path& hub) const {
        std::vector<std::string> words = {"merge",
                                          "--members",
                                          (hub / "members.txt").string(),
                                          "--inbound",
                                          (hub / "inbound").string(),
                                          "--state",
                                          (hub / "state").string(),
                                          "--publish",
                                          (hub / "published").string(),
                                          "--hub-key",
                                          (hub / "hub.key").string()};
        for (const char* output : {"ans", "txt", "html", "json"}) {
            words.push_back(std::string("--") + output);
            words.push_back((hub / ("league." + std::string(output))).string());
        }
        return words;
    }

    LeagueOnDisk league_{"Galaxy", {"Anchor", "Bay"}, 61};
    TempDir hub_;
    std::map<std::string, std::string> start_;
};

TEST_F(KilledMerge, LeavesEachFileOldOrNewAndTheNextMergeEndsAsAnUnbrokenOne) {
    TempDir unbroken;
    copyHub(unbroken.path());
    const auto once = runLeague(unbroken.path(), mergeWords(unbroken.path()));
    ASSERT_EQ(once.status, 1) << once.err; // the replay and the changed packet
    const auto end = treeOf(unbroken.path());
    const std::string state = "state/league-state.json";
    ASSERT_NE(settled(end.at(state)), settled(start_.at(state)));

    std::size_t kills = 0, leftovers = 0;
    for (const char* calls : {"rename,renameat,renameat2", "link,linkat", "unlink,unlinkat",
                              "write,pwrite64", "fsync,fdatasync"}) {
        for (int n = 1; n <= 60; ++n) {
            SCOPED_TRACE(std::string(calls) + " " + std::to_string(n));
            TempDir trial;
            copyHub(trial.path());
            std::vector<std::string> words = {"-qq",
                                              "-o",
                                              "/dev/null",
                                              "-e",
                                              "inject=" + std::string(calls) +
                                                  ":signal=KILL:when=" + std::to_string(n),
                                              leagueBinary().string()};
            const auto merge = mergeWords(trial.path());
            words.insert(words.end(), merge.begin(), merge.end());
            const auto run = runProgram(Strace, trial.path(), withArguments(words));
            if (!run.killed) {
                EXPECT_EQ(run.status, 1) << run.err; // it ran out of such calls
                EXPECT_EQ(differences(treeOf(trial.path()), end), "");
                break;
            }
            ++kills;
            // Each file is whole: as it was, or as the unbroken merge left it
            // (a packet on its way to done/ or refused/ may be in both for
            // a moment, the same bytes).
            for (const auto& [path, bytes] : treeOf(trial.path())) {
                const auto old = start_.find(path);
                const auto made = end.find(path);
                const bool wasOld = old != start_.end() && old->second == bytes;
                const bool isNew = made != end.end() && made->second == bytes;
                const bool between = path == state && settled(bytes) == settled(end.at(state));
                if (leftBeside(path)) {
                    ++leftovers;
                    continue;
                }
                EXPECT_TRUE(wasOld || isNew || between) << path;
            }
            const auto next = runLeague(trial.path(), mergeWords(trial.path()));
            EXPECT_LE(next.status, 1) << next.err;
            EXPECT_EQ(differences(named(treeOf(trial.path())), end), "");
        }
    }
    EXPECT_GE(kills, 10u);
    std::printf("merges killed: %zu; new files left beside their targets: %zu\n", kills, leftovers);
}

} // namespace
} // namespace qm::test
