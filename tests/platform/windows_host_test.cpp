// The Windows host's own edges: an existing hidden or system report is
// emptied and keeps its attributes (a read-only one is refused, which only
// a real Windows, not Wine run as root, can show), a report that is a hard link to a game
// file is never emptied, the lock keeps a second run out, and a page is
// replaced whole, never over a game file or a directory, and a device is
// written to.
#include "platform/host.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <windows.h>

namespace qm {
namespace {

// Each test works in a directory of its own, and all of them are removed
// only when the suite ends: the host of the process remembers the files it
// has opened, and a file removed earlier could hand its identity to a new
// one.
std::filesystem::path suiteDirectory() {
    return std::filesystem::temp_directory_path() /
           ("qmrank-host-" + std::to_string(::GetCurrentProcessId()));
}

class RemoveSuiteDirectory : public ::testing::Environment {
  public:
    void TearDown() override {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(suiteDirectory())) {
            ::SetFileAttributesA(entry.path().string().c_str(), FILE_ATTRIBUTE_NORMAL);
        }
        std::filesystem::remove_all(suiteDirectory());
    }
};
const auto* const removeSuiteDirectory =
    ::testing::AddGlobalTestEnvironment(new RemoveSuiteDirectory);

class WindowsHost : public ::testing::Test {
  protected:
    std::filesystem::path dir;

    void SetUp() override {
        dir = suiteDirectory() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::filesystem::create_directories(dir);
    }

    std::string path(const char* name) const { return (dir / name).string(); }

    void write(const char* name, const std::string& text) const {
        std::ofstream(dir / name, std::ios::binary) << text;
    }
    std::uintmax_t size(const char* name) const { return std::filesystem::file_size(dir / name); }
};

TEST_F(WindowsHost, AHiddenOrSystemReportIsEmptiedAndKeepsItsAttributes) {
    auto& host = platform::systemHost();
    for (const DWORD attributes : {DWORD{FILE_ATTRIBUTE_HIDDEN}, DWORD{FILE_ATTRIBUTE_SYSTEM},
                                   DWORD{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM}}) {
        write("rankings.txt", "an old bulletin");
        ASSERT_TRUE(::SetFileAttributesA(path("rankings.txt").c_str(), attributes));
        platform::Handle handle = -1;
        ASSERT_EQ(host.create(path("rankings.txt"), handle).code, 0) << attributes;
        EXPECT_EQ(host.close(handle).code, 0);
        EXPECT_EQ(size("rankings.txt"), 0u);
        const DWORD now = ::GetFileAttributesA(path("rankings.txt").c_str());
        EXPECT_EQ(now & attributes, attributes);
        ::SetFileAttributesA(path("rankings.txt").c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}

TEST_F(WindowsHost, AReportLinkedToAGameFileIsNeverEmptied) {
    auto& host = platform::systemHost();
    write("PLAYER.QM", "the game");
    if (!::CreateHardLinkA(path("rankings.ans").c_str(), path("PLAYER.QM").c_str(), nullptr)) {
        GTEST_SKIP() << "this file system makes no hard links";
    }
    platform::Handle player = -1;
    ASSERT_EQ(host.openExisting(path("PLAYER.QM"), platform::Access::ReadWrite, player).code, 0);
    platform::Handle report = -1;
    EXPECT_EQ(host.create(path("rankings.ans"), report).code, 5);
    EXPECT_EQ(size("PLAYER.QM"), 8u);
    EXPECT_EQ(host.close(player).code, 0);
}

TEST_F(WindowsHost, TheLockKeepsASecondRunOut) {
    auto& host = platform::systemHost();
    write("PLAYER.QM", "the game");
    platform::Handle first = -1, second = -1;
    ASSERT_EQ(host.openExisting(path("PLAYER.QM"), platform::Access::ReadWrite, first).code, 0);
    ASSERT_EQ(host.openExisting(path("PLAYER.QM"), platform::Access::ReadWrite, second).code, 0);
    EXPECT_EQ(host.lock(first, platform::LockKind::Exclusive).code, 0);
    EXPECT_EQ(host.lock(second, platform::LockKind::Exclusive).code, 5);
    EXPECT_EQ(host.lock(second, platform::LockKind::Shared).code, 5);
    EXPECT_EQ(host.close(first).code, 0);
    EXPECT_EQ(host.lock(second, platform::LockKind::Exclusive).code, 0);
    EXPECT_EQ(host.close(second).code, 0);
}

TEST_F(WindowsHost, APageIsReplacedWholeNeverOverAGameFileOrADirectory) {
    auto& host = platform::systemHost();
    write("page.html", "last month's page");
    const std::string page = "<!DOCTYPE html>\n";
    ASSERT_EQ(host.replaceWhole(path("page.html"), std::as_bytes(std::span(page))).code, 0);
    std::ifstream in(dir / "page.html", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), page);
    in.close();
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) {
        ++files;
    }
    EXPECT_EQ(files, 1u) << "the new file was left beside the page";

    write("SECTOR.QM", "the sectors");
    platform::Handle game = -1;
    ASSERT_EQ(host.openExisting(path("SECTOR.QM"), platform::Access::ReadWrite, game).code, 0);
    EXPECT_EQ(host.replaceWhole(path("SECTOR.QM"), std::as_bytes(std::span(page))).code, 5);
    EXPECT_EQ(host.close(game).code, 0);
    EXPECT_EQ(size("SECTOR.QM"), std::string("the sectors").size());
    std::filesystem::create_directory(dir / "web");
    EXPECT_EQ(host.replaceWhole(path("web"), std::as_bytes(std::span(page))).code, 5);
    EXPECT_TRUE(std::filesystem::is_directory(dir / "web"));
    // A device is written to, not replaced.
    EXPECT_EQ(host.replaceWhole("NUL", std::as_bytes(std::span(page))).code, 0);
}

// A dry run foresees a report it does not make; a page at another path to
// it (another case, a dot, a slash) is refused as the real run's would be.
TEST_F(WindowsHost, APageAtAReportOnlyForeseenIsRefusedByAnyPath) {
    auto& host = platform::systemHost();
    platform::Handle foreseen = -1;
    ASSERT_EQ(host.foreseeCreate(path("rankings.ans"), foreseen).code, 0);
    EXPECT_EQ(host.close(foreseen).code, 0);
    const std::string page = "<!DOCTYPE html>\n";
    const std::string other = (dir / "." / "RANKINGS.ANS").string();
    for (const std::string& name : {path("rankings.ans"), other, dir.string() + "/rankings.ans"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(host.replaceWhole(name, std::as_bytes(std::span(page))).code, 5);
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir)) << "a page was written";
    ASSERT_EQ(host.replaceWhole(path("page.html"), std::as_bytes(std::span(page))).code, 0);
}

// The new file's name is of fixed length, so a page whose path is just short
// of the longest a program may give (259 characters) is written too.
TEST_F(WindowsHost, APageWithALongPathIsReplacedWhole) {
    auto& host = platform::systemHost();
    const std::string page = "<!DOCTYPE html>\n";
    const std::string prefix = (dir / "").string();
    ASSERT_LT(prefix.size(), 240u) << "the test's directory leaves no room for a long name";
    for (const std::size_t length : {246u, 252u, 259u}) {
        const std::string name(length - prefix.size() - 5, 'n');
        const std::string target = prefix + name + ".html";
        ASSERT_EQ(target.size(), length);
        EXPECT_EQ(host.replaceWhole(target, std::as_bytes(std::span(page))).code, 0) << length;
        EXPECT_TRUE(std::filesystem::is_regular_file(target)) << length;
    }
}

} // namespace
} // namespace qm
