// The Windows host's own edges: an existing hidden or system report is
// emptied and keeps its attributes (a read-only one is refused, which only
// a real Windows, not Wine run as root, can show), a report that is a hard link to a game
// file is never emptied, the lock keeps a second run out, and a page is
// replaced whole, never over a game file, a directory or a read-only page,
// keeping its hidden and system attributes, and a device is written to.
// Names outside the ANSI code page and paths longer than 260 characters
// work; a file another program holds without sharing it for writing is
// refused as in use, and the views' opens meet that refusal as the run's do.
// The look at the game sees a writer and a lock.
#include "platform/host.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>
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
            ::SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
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

// Views share the game with views, but a reader's lock on the run lock's
// byte that is no view's share refuses a view as it refuses a run.
TEST_F(WindowsHost, AViewSharesTheGameWithViewsButNotWithAnotherReader) {
    auto& host = platform::systemHost();
    write("PLAYER.QM", "the game");
    platform::Handle view = -1, other = -1, run = -1;
    ASSERT_EQ(host.openExisting(path("PLAYER.QM"), platform::Access::ReadOnly, view).code, 0);
    ASSERT_EQ(host.openExisting(path("PLAYER.QM"), platform::Access::ReadOnly, other).code, 0);
    ASSERT_EQ(host.openExisting(path("PLAYER.QM"), platform::Access::ReadWrite, run).code, 0);
    EXPECT_EQ(host.lock(view, platform::LockKind::Shared).code, 0);
    EXPECT_EQ(host.lock(other, platform::LockKind::Shared).code, 0) << "a view beside a view";
    EXPECT_EQ(host.lock(run, platform::LockKind::Exclusive).code, 5) << "a run beside views";
    EXPECT_EQ(host.close(view).code, 0);
    EXPECT_EQ(host.close(other).code, 0);

    const HANDLE reader = ::CreateFileA(path("PLAYER.QM").c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    OVERLAPPED runByte = {};
    runByte.Offset = 0xFFFFFFFEu;
    runByte.OffsetHigh = 0x7FFFFFFFu;
    ASSERT_TRUE(::LockFileEx(reader, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &runByte));
    ASSERT_EQ(host.openExisting(path("PLAYER.QM"), platform::Access::ReadOnly, view).code, 0);
    EXPECT_EQ(host.lock(run, platform::LockKind::Exclusive).code, 5);
    EXPECT_EQ(host.lock(view, platform::LockKind::Shared).code, 5) << "the view foretells it";
    ::CloseHandle(reader);
    EXPECT_EQ(host.lock(view, platform::LockKind::Shared).code, 0);
    EXPECT_EQ(host.close(view).code, 0);
    EXPECT_EQ(host.close(run).code, 0);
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

TEST_F(WindowsHost, APageKeepsItsHiddenAndSystemAttributes) {
    auto& host = platform::systemHost();
    const std::string page = "this month's page";
    for (const DWORD attributes : {DWORD{FILE_ATTRIBUTE_HIDDEN}, DWORD{FILE_ATTRIBUTE_SYSTEM},
                                   DWORD{FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM}}) {
        write("page.html", "last month's page");
        ASSERT_TRUE(::SetFileAttributesA(path("page.html").c_str(), attributes));
        ASSERT_EQ(host.replaceWhole(path("page.html"), std::as_bytes(std::span(page))).code, 0)
            << attributes;
        EXPECT_EQ(size("page.html"), page.size());
        EXPECT_EQ(::GetFileAttributesA(path("page.html").c_str()) & attributes, attributes);
        ::SetFileAttributesA(path("page.html").c_str(), FILE_ATTRIBUTE_NORMAL);
    }
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir)) {
        ++files;
    }
    EXPECT_EQ(files, 1u) << "a new file was left beside the page";
}

TEST_F(WindowsHost, AReadOnlyPageIsRefusedAndKept) {
    auto& host = platform::systemHost();
    write("page.html", "last month's page");
    ASSERT_TRUE(::SetFileAttributesA(path("page.html").c_str(), FILE_ATTRIBUTE_READONLY));
    const std::string page = "this month's page";
    EXPECT_EQ(host.replaceWhole(path("page.html"), std::as_bytes(std::span(page))).code, 5);
    EXPECT_EQ(size("page.html"), std::string("last month's page").size());
    EXPECT_NE(::GetFileAttributesA(path("page.html").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
    ::SetFileAttributesA(path("page.html").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Names go to the host as UTF-8, whatever the ANSI code page is.
TEST_F(WindowsHost, NamesOutsideTheAnsiCodePageAreFound) {
    auto& host = platform::systemHost();
    std::filesystem::create_directory(dir / std::filesystem::path(u8"Веб"));
    const std::string base = dir.string() + "\\";
    const std::string page = "<!DOCTYPE html>\n";
    for (const char* name : {"страница.html", "ページ.html", "Веб\\page.html"}) {
        SCOPED_TRACE(name);
        const std::string utf8 = base + name;
        ASSERT_EQ(host.replaceWhole(utf8, std::as_bytes(std::span(page))).code, 0);
        const auto onDisk =
            dir / std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(name)));
        EXPECT_EQ(std::filesystem::file_size(onDisk), page.size());
    }
    platform::Handle report = -1, game = -1;
    ASSERT_EQ(host.create(base + "Веб\\rankings.txt", report).code, 0);
    EXPECT_EQ(host.close(report).code, 0);
    std::ofstream(dir / std::filesystem::path(u8"Веб") / "PLAYER.QM") << "the game";
    ASSERT_EQ(host.openExisting(base + "Веб\\PLAYER.QM", platform::Access::ReadWrite, game).code,
              0);
    EXPECT_EQ(host.close(game).code, 0);
}

// Three directories of 100 characters each, removed again with the W calls
// even when the test fails: the standard library cannot walk a path this
// long, so the suite's own clean-up could not.
class DeepDirectory {
  public:
    explicit DeepDirectory(const std::filesystem::path& top) {
        for (int i = 0; i < 3; ++i) {
            levels_.push_back((levels_.empty() ? top.wstring() : levels_.back()) + L"\\" +
                              std::wstring(100, L'd'));
            ::CreateDirectoryW(levels_.back().c_str(), nullptr);
        }
    }
    ~DeepDirectory() {
        for (const wchar_t* name : {L"page.html", L"rankings.txt"}) {
            ::DeleteFileW((levels_.back() + L"\\" + name).c_str());
        }
        for (auto level = levels_.rbegin(); level != levels_.rend(); ++level) {
            ::RemoveDirectoryW(level->c_str());
        }
    }
    DeepDirectory(const DeepDirectory&) = delete;
    DeepDirectory& operator=(const DeepDirectory&) = delete;

    std::string utf8() const {
        return std::string(levels_.back().begin(), levels_.back().end()) + "\\";
    }

  private:
    std::vector<std::wstring> levels_;
};

TEST_F(WindowsHost, APathLongerThan260CharactersWorks) {
    auto& host = platform::systemHost();
    const DeepDirectory deep(dir);
    const std::string base = deep.utf8(); // ASCII, so each character is its own byte
    ASSERT_GT(base.size(), 260u);
    const std::string page = "<!DOCTYPE html>\n";
    EXPECT_EQ(host.replaceWhole(base + "page.html", std::as_bytes(std::span(page))).code, 0);
    platform::Handle report = -1, again = -1;
    ASSERT_EQ(host.create(base + "rankings.txt", report).code, 0);
    EXPECT_EQ(host.close(report).code, 0);
    ASSERT_EQ(host.openExisting(base + "page.html", platform::Access::ReadWrite, again).code, 0);
    std::string read(page.size(), '\0');
    EXPECT_EQ(host.readAt(again, 0, std::as_writable_bytes(std::span(read))).bytes, page.size());
    EXPECT_EQ(read, page);
    EXPECT_EQ(host.close(again).code, 0);
}

// Another program (here this one, with a handle of its own) that shares a
// file for reading alone keeps every open for writing out: the run's, and
// so the view's, which must foretell it.
TEST_F(WindowsHost, AFileHeldWithoutWriteSharingIsInUse) {
    auto& host = platform::systemHost();
    write("PLAYER.QM", "the game");
    write("rankings.ans", "an old bulletin");
    std::vector<HANDLE> held;
    for (const char* name : {"PLAYER.QM", "rankings.ans"}) {
        held.push_back(::CreateFileA(path(name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_NE(held.back(), INVALID_HANDLE_VALUE);
    }
    platform::Handle handle = -1;
    platform::ReportLook unknown;
    const auto inUse = [](const platform::Result& result) {
        return result.code == 5 && result.refusal == platform::Refusal::InUse;
    };
    EXPECT_TRUE(inUse(host.openExisting(path("PLAYER.QM"), platform::Access::ReadWrite, handle)));
    EXPECT_TRUE(inUse(host.openToView(path("PLAYER.QM"), platform::Access::ReadWrite, handle)));
    EXPECT_TRUE(inUse(host.create(path("rankings.ans"), handle)));
    EXPECT_TRUE(inUse(host.foreseeCreate(path("rankings.ans"), handle, unknown)));
    EXPECT_EQ(size("rankings.ans"), std::string("an old bulletin").size());
    // Reading is shared.
    ASSERT_EQ(host.openToView(path("PLAYER.QM"), platform::Access::ReadOnly, handle).code, 0);
    EXPECT_EQ(host.close(handle).code, 0);
    for (const HANDLE file : held) {
        ::CloseHandle(file);
    }
    // A refusal for any other reason is not taken for one.
    std::filesystem::create_directory(dir / "web");
    const auto denied = host.openToView(path("web"), platform::Access::ReadWrite, handle);
    EXPECT_EQ(denied.code, 5);
    EXPECT_EQ(denied.refusal, platform::Refusal::Unknown);
}

// As on POSIX, a directory opens for reading and its first read is refused.
TEST_F(WindowsHost, ADirectoryOpensForReadingAndRefusesItsReads) {
    auto& host = platform::systemHost();
    std::filesystem::create_directory(dir / "warcond.dat");
    for (const bool view : {false, true}) {
        SCOPED_TRACE(view ? "a view's open" : "the run's open");
        platform::Handle handle = -1;
        const auto opened =
            view ? host.openToView(path("warcond.dat"), platform::Access::ReadOnly, handle)
                 : host.openExisting(path("warcond.dat"), platform::Access::ReadOnly, handle);
        ASSERT_EQ(opened.code, 0);
        std::byte byte{};
        EXPECT_EQ(host.read(handle, std::span(&byte, 1)).code, 5);
        EXPECT_EQ(host.readAt(handle, 0, std::span(&byte, 1)).code, 5);
        EXPECT_EQ(host.close(handle).code, 0);
        EXPECT_EQ(host.openExisting(path("warcond.dat"), platform::Access::ReadWrite, handle).code,
                  5);
    }
}

// A dry run foresees a report it does not make; a page at another path to
// it (another case, a dot, a slash) is refused as the real run's would be.
TEST_F(WindowsHost, APageAtAReportOnlyForeseenIsRefusedByAnyPath) {
    auto& host = platform::systemHost();
    platform::Handle foreseen = -1;
    platform::ReportLook unknown;
    ASSERT_EQ(host.foreseeCreate(path("rankings.ans"), foreseen, unknown).code, 0);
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

// The history: opened for appending (made when missing) before the line is
// added at its end, its end read back, and neither done on a game file, a
// directory, a read-only file or in a missing directory; a view foresees the
// same without making or changing anything.
TEST_F(WindowsHost, AHistoryGrowsByWholeLinesNeverOverAGameFileOrADirectory) {
    auto& host = platform::systemHost();
    std::array<std::byte, 8> end{};
    platform::HistoryLook length;
    ASSERT_EQ(host.foreseeHistory(path("history.jsonl"), end, length).code, 0);
    EXPECT_EQ(length.size, 0u);
    EXPECT_FALSE(std::filesystem::exists(dir / "history.jsonl"));
    const std::string first = "{\"a\":1}\n", second = "{\"b\":22}\n";
    for (const auto& line : {first, second}) {
        platform::Handle history = -1;
        ASSERT_EQ(host.openHistory(path("history.jsonl"), end, history).code, 0);
        EXPECT_TRUE(std::filesystem::exists(dir / "history.jsonl"));
        ASSERT_EQ(host.appendWhole(history, std::as_bytes(std::span(line))).code, 0);
    }
    std::ifstream in(dir / "history.jsonl", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), first + second);
    in.close();
    platform::Handle history = -1;
    const auto read = host.openHistory(path("history.jsonl"), end, history);
    ASSERT_EQ(read.code, 0);
    EXPECT_EQ(host.close(history).code, 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(end.data()), read.bytes),
              (first + second).substr(first.size() + second.size() - end.size()));
    std::array<std::byte, 64> all{};
    EXPECT_EQ(host.foreseeHistory(path("history.jsonl"), all, length).bytes,
              first.size() + second.size());
    EXPECT_EQ(length.size, first.size() + second.size());

    write("PORT.QM", "the ports");
    write("old.jsonl", first);
    ASSERT_TRUE(::SetFileAttributesA(path("old.jsonl").c_str(), FILE_ATTRIBUTE_READONLY));
    std::filesystem::create_directory(dir / "web");
    platform::Handle game = -1;
    ASSERT_EQ(host.openExisting(path("PORT.QM"), platform::Access::ReadWrite, game).code, 0);
    const struct {
        const char* name;
        std::uint8_t code;
    } refused[] = {{"PORT.QM", 5}, {"old.jsonl", 5}, {"web", 5}, {"missing\\history.jsonl", 3}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(host.openHistory(path(r.name), end, history).code, r.code);
        // The view's look refuses it as the run's open does.
        EXPECT_EQ(host.foreseeHistory(path(r.name), end, length).code, r.code);
    }
    EXPECT_EQ(host.close(game).code, 0);
    EXPECT_EQ(size("PORT.QM"), std::string("the ports").size());
    EXPECT_EQ(size("old.jsonl"), first.size());
    EXPECT_TRUE(std::filesystem::is_directory(dir / "web"));
    EXPECT_FALSE(std::filesystem::exists(dir / "missing"));
    ::SetFileAttributesA(path("old.jsonl").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// What a look found, in words.
std::optional<std::string> wordsOf(const std::optional<platform::GameHolder>& holder) {
    return holder ? std::optional(holder->words) : std::nullopt;
}

// The look at the game, with the holder a second handle of this process:
// Windows tells a sharing or lock conflict, never whose.
TEST_F(WindowsHost, ALookAtTheGameSeesAWriterAndALockButNotAReaderOrARun) {
    auto& host = platform::systemHost();
    write("PLAYER.QM", std::string(202 * 20, 'p'));
    write("SECTOR.QM", std::string(202 * 20, 's'));
    const std::string player = path("PLAYER.QM"), sector = path("SECTOR.QM");
    const std::string_view files[] = {player, sector};
    EXPECT_EQ(wordsOf(host.gameInUse(files, 202, nullptr)), std::nullopt);

    const auto holding = [&](DWORD access, const std::string& file) {
        return ::CreateFileA(file.c_str(), access,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    HANDLE reader = holding(GENERIC_READ, sector);
    EXPECT_EQ(wordsOf(host.gameInUse(files, 202, nullptr)), std::nullopt)
        << "a reader is not the game";
    // A wait's look again answers as the look.
    const auto stillInUse = [&] { return host.gameStillInUse(files, 202, {}); };
    EXPECT_FALSE(stillInUse());
    HANDLE writer = holding(GENERIC_READ | GENERIC_WRITE, sector);
    EXPECT_EQ(wordsOf(host.gameInUse(files, 202, nullptr)),
              sector + " is open for writing in another program (Windows does not say which)");
    EXPECT_TRUE(stillInUse());
    ::CloseHandle(writer);

    OVERLAPPED record = {};
    record.Offset = 9 * 202;
    ASSERT_TRUE(::LockFileEx(reader, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 202, 0,
                             &record));
    EXPECT_EQ(wordsOf(host.gameInUse(files, 202, nullptr)),
              sector + " has a record lock held by another program (Windows does not say which)");
    EXPECT_TRUE(stillInUse());
    OVERLAPPED pastTheEnd = {};
    pastTheEnd.Offset = 200 * 202;
    HANDLE farReader = holding(GENERIC_READ, player);
    ASSERT_TRUE(::LockFileEx(farReader, LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &pastTheEnd));
    EXPECT_EQ(wordsOf(host.gameInUse(files, 202, nullptr)),
              player + " has a lock past the end of its records held "
                       "by another program (Windows does not say "
                       "which)");
    ::CloseHandle(farReader);
    EXPECT_EQ(wordsOf(host.gameInUse(files, 202, nullptr)),
              sector + " has a record lock held by another program (Windows does not say which)");
    ::CloseHandle(reader);
    EXPECT_EQ(wordsOf(host.gameInUse(files, 202, nullptr)), std::nullopt)
        << "the lock went with its handle";

    // Another run holds the run lock: its lock decides, not the look.
    platform::Handle run = -1;
    ASSERT_EQ(host.openExisting(player, platform::Access::ReadWrite, run).code, 0);
    ASSERT_EQ(host.lock(run, platform::LockKind::Exclusive).code, 0);
    writer = holding(GENERIC_READ | GENERIC_WRITE, sector);
    EXPECT_EQ(wordsOf(host.gameInUse(files, 202, nullptr)), std::nullopt);
    EXPECT_FALSE(stillInUse());
    ::CloseHandle(writer);
    EXPECT_EQ(host.close(run).code, 0);

    // A file whose name is in another case is named as it is on the disk.
    write("port.qm", std::string(202 * 20, 'o'));
    const std::string port = path("PORT.QM");
    const std::string_view portOnly[] = {port};
    writer = holding(GENERIC_READ | GENERIC_WRITE, path("port.qm"));
    EXPECT_EQ(wordsOf(host.gameInUse(portOnly, 202, nullptr)),
              path("port.qm") +
                  " is open for writing in another program (Windows does not say which)");
    ::CloseHandle(writer);
}

} // namespace
} // namespace qm
