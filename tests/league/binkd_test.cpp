// A league carried by binkd on 127.0.0.1: a hub and three member nodes,
// each with its own configuration, port and file boxes, started and stopped
// here by their process ids. Each member's qmrank puts its packet in its
// outbound box for the hub, binkd carries it, the hub merges; the board the
// hub publishes goes back to each member the same way.
#include "league_support.h"
#include "test_world.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qm::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr char Binkd[] = "/usr/sbin/binkd";

// A port nobody listens on now, from the system.
int freePort() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    socklen_t length = sizeof address;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(s);
    return ntohs(address.sin_port);
}

bool listening(int port) {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool up = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(s);
    return up;
}

// binkd with words, its output into log; its process id.
pid_t startBinkd(const std::vector<std::string>& words, const fs::path& log) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        ::dup2(out, 1);
        ::dup2(out, 2);
        std::vector<char*> argv{const_cast<char*>(Binkd)};
        for (const auto& word : words) {
            argv.push_back(const_cast<char*>(word.c_str()));
        }
        argv.push_back(nullptr);
        ::execv(Binkd, argv.data());
        ::_exit(127);
    }
    return pid;
}

// The exit status of pid, which is ended if it runs past the time.
int waitOrEnd(pid_t pid, std::chrono::seconds most) {
    const auto deadline = std::chrono::steady_clock::now() + most;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(20ms);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Node {
    std::string address;
    fs::path dir;
    int port;
};

std::string config(const Node& node, const std::string& nodes) {
    const std::string d = node.dir.string();
    return "domain fidonet " + d +
           "/outb 2\n"
           "address " +
           node.address +
           "\n"
           "sysname \"" +
           node.address +
           "\"\nsysop \"Sysop\"\nlocation \"Test\"\n"
           "nodeinfo 115200,TCP,BINKP\n"
           "iport " +
           std::to_string(node.port) + "\noport " + std::to_string(node.port) +
           "\n"
           "inbound " +
           d + "/inbound\ninbound-nonsecure " + d +
           "/insecure\n"
           "temp-inbound " +
           d +
           "/partial\n"
           "log " +
           d +
           "/binkd.log\nloglevel 4\nconlog 0\n"
           "pid-file " +
           d + "/binkd.pid\n" + nodes;
}

void makeNode(const Node& node, const std::string& nodes) {
    for (const char* sub : {"outb", "inbound", "insecure", "partial"}) {
        fs::create_directories(node.dir / sub);
    }
    writeText(node.dir / "binkd.conf", config(node, nodes));
}

class BinkdLeague : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::exists(Binkd))
            << "binkd is not installed (scripts/install-deps installs it)";
        hub = {"2:5020/1@fidonet", league.root() / "hub-node", freePort()};
        std::string hubNodes;
        for (std::size_t i = 0; i < league.bbses().size(); ++i) {
            Node node{"2:5020/" + std::to_string(2 + i) + "@fidonet",
                      league.root() / ("node" + std::to_string(i)), freePort()};
            const std::string password = "secret" + std::to_string(i);
            // The member's outbound box for the hub is where its qmrank
            // puts packets; the hub's box for the member is for the hub's.
            makeNode(node, "node " + hub.address + " 127.0.0.1:" + std::to_string(hub.port) + " " +
                               password + " - " + league.bbses()[i].outbox.string() + "\n");
            fs::create_directories(hub.dir / ("to-node" + std::to_string(i)));
            hubNodes += "node " + node.address + " - " + password + " - " +
                        (hub.dir / ("to-node" + std::to_string(i))).string() + "\n";
            nodes.push_back(node);
        }
        makeNode(hub, hubNodes);
        hubPid = startBinkd({"-s", (hub.dir / "binkd.conf").string()}, hub.dir / "output.log");
        for (int i = 0; i < 500 && !listening(hub.port); ++i) {
            std::this_thread::sleep_for(20ms);
        }
        ASSERT_TRUE(listening(hub.port)) << fileText(hub.dir / "binkd.log");
    }

    void TearDown() override {
        if (hubPid > 0) {
            ::kill(hubPid, SIGTERM);
            EXPECT_NE(waitOrEnd(hubPid, 20s), -1) << "the hub's binkd did not stop";
        }
    }

    // Member i's binkd calls the hub once and sends what its box holds; the
    // packets are then in the hub's inbound box.
    void call(std::size_t i) {
        const auto before = snapshot(league.bbses()[i].outbox);
        const pid_t pid =
            startBinkd({"-p", "-P", hub.address, (nodes[i].dir / "binkd.conf").string()},
                       nodes[i].dir / "output.log");
        ASSERT_EQ(waitOrEnd(pid, 60s), 0) << fileText(nodes[i].dir / "binkd.log");
        EXPECT_EQ(snapshot(league.bbses()[i].outbox), Snapshot{});
        for (const auto& [name, bytes] : before) {
            EXPECT_EQ(readFile(hub.dir / "inbound" / name), bytes) << name;
        }
    }

    ProgramResult merge(const std::vector<std::string>& more = {}) {
        std::vector<std::string> words = {"merge",
                                          "--members",
                                          league.members().string(),
                                          "--inbound",
                                          (hub.dir / "inbound").string(),
                                          "--state",
                                          league.state().string(),
                                          "--txt",
                                          (league.root() / "league.txt").string()};
        words.insert(words.end(), more.begin(), more.end());
        return runLeague(league.root(), words);
    }

    // The league's board as the members' own boards, merged here.
    std::string expected(const std::vector<std::size_t>& members) {
        std::vector<BoardRow> rows;
        for (const auto i : members) {
            const auto& bbs = league.bbses()[i];
            const auto own = rowsOfRankings(fileText(bbs.game / "rankings.txt"), bbs.name);
            rows.insert(rows.end(), own.begin(), own.end());
        }
        return expectedLeagueText("Trek League", rows);
    }

    LeagueOnDisk league{"Trek League", {"Anchor BBS", "Bay Station", "Cove"}, 41};
    Node hub;
    std::vector<Node> nodes;
    pid_t hubPid = -1;
};

std::vector<std::uint8_t> readBytes(const fs::path& path) {
    return readFile(path);
}

TEST_F(BinkdLeague, PacketsCarriedByBinkdMergeIntoTheMembersBoardsRoundAfterRound) {
    auto& bbses = league.bbses();
    for (std::size_t i = 0; i < bbses.size(); ++i) {
        league.night(bbses[i]);
        call(i);
    }
    auto merged = merge();
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(fileText(league.root() / "league.txt"), expected({0, 1, 2}));

    // The Bay's second night, after its first has been played again in a
    // new world: only its newest board stands.
    world::randomWorld(99).writeTo(bbses[1].game);
    league.night(bbses[1]);
    call(1);
    merged = merge();
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(fileText(league.root() / "league.txt"), expected({0, 1, 2}));

    // The game is reset: the coordinator announces round 2, each member's
    // key moves on; the Cove's last packet of round 1 is late.
    league.night(bbses[2]);
    const auto late = snapshot(bbses[2].outbox);
    fs::remove_all(bbses[2].outbox);
    fs::create_directory(bbses[2].outbox);
    league.writeMembers(2);
    for (auto& bbs : bbses) {
        ASSERT_EQ(runLeague(league.root(), {"round", bbs.key.string(), "2"}).status, 0);
    }
    for (const std::size_t i : {std::size_t{0}, std::size_t{1}}) {
        world::randomWorld(200 + static_cast<std::uint64_t>(i)).writeTo(bbses[i].game);
        league.night(bbses[i]);
        call(i);
    }
    merged = merge();
    ASSERT_EQ(merged.status, 0) << merged.err;
    EXPECT_EQ(fileText(league.root() / "league.txt"), expected({0, 1}));

    for (const auto& [name, bytes] : late) {
        writeBytes(bbses[2].outbox / name, bytes);
    }
    call(2);
    const auto board = fileText(league.root() / "league.txt");
    merged = merge();
    EXPECT_EQ(merged.status, 1);
    ASSERT_EQ(late.size(), 1u);
    EXPECT_EQ(merged.err, "qmrank-league: " + (hub.dir / "inbound" / late[0].first).string() +
                              ": refused: stale round\n");
    EXPECT_EQ(fileText(league.root() / "league.txt"), board);
    EXPECT_EQ(readBytes(hub.dir / "inbound" / "refused" / late[0].first), late[0].second);
}

// The hub's board goes back to the members over binkd too: one copy of the
// published packet in the hub's box for each member, carried when that
// member calls, and drawn there only once the hub's signature verifies.
TEST_F(BinkdLeague, TheHubsPublishedBoardTravelsBackAndEachMemberDrawsIt) {
    auto& bbses = league.bbses();
    const auto hubKey = hub.dir / "hub.key";
    const auto made = runLeague(league.root(), {"keygen", "--league", "Trek League", "--bbs",
                                                "League Hub", hubKey.string()});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string hubLine = made.out.substr(0, made.out.find('\n'));
    for (std::size_t i = 0; i < bbses.size(); ++i) {
        league.night(bbses[i]);
        call(i);
    }
    const auto published = hub.dir / "published";
    fs::create_directory(published);
    const auto merged = merge({"--ans", (league.root() / "league.ans").string(), "--publish",
                               published.string(), "--hub-key", hubKey.string()});
    ASSERT_EQ(merged.status, 0) << merged.err;
    const auto board = snapshot(published);
    ASSERT_EQ(board.size(), 1u);
    const auto& [name, bytes] = board[0];
    for (std::size_t i = 0; i < bbses.size(); ++i) {
        writeBytes(hub.dir / ("to-node" + std::to_string(i)) / name, bytes);
    }
    for (std::size_t i = 0; i < bbses.size(); ++i) {
        SCOPED_TRACE(bbses[i].name);
        call(i);
        EXPECT_EQ(snapshot(hub.dir / ("to-node" + std::to_string(i))), Snapshot{});
        const auto arrived = nodes[i].dir / "inbound" / name;
        ASSERT_EQ(readBytes(arrived), bytes) << fileText(nodes[i].dir / "binkd.log");
        const auto shown = runLeague(bbses[i].game, {"show", "--hub", hubLine, arrived.string(),
                                                     "--ans", "league.ans", "--txt", "league.txt"});
        ASSERT_EQ(shown.status, 0) << shown.err;
        EXPECT_EQ(fileText(bbses[i].game / "league.txt"), expected({0, 1, 2}));
        EXPECT_EQ(fileText(bbses[i].game / "league.ans"), fileText(league.root() / "league.ans"));
    }
}

} // namespace
} // namespace qm::test
