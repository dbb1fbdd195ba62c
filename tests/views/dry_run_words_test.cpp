// The dry run's words tell a file that another program holds (a sharing
// refusal on Windows) from one that is read-only or a directory; the status
// and the location are the same either way.
#include "run/failure_words.h"
#include "test_world.h"
#include "views/dry_run.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

// The memory host, with one file that another program holds open without
// sharing it for writing: every open for writing of it is refused so.
class HeldElsewhere final : public platform::ViewableHost {
  public:
    platform::MemoryHost files;
    std::string held;

    platform::Result openExisting(std::string_view name, platform::Access access,
                                  platform::Handle& handle) override {
        return access == platform::Access::ReadWrite && name == held
                   ? inUse()
                   : files.openExisting(name, access, handle);
    }
    platform::Result create(std::string_view name, platform::Handle& handle) override {
        return name == held ? inUse() : files.create(name, handle);
    }
    platform::Result lock(platform::Handle handle, platform::LockKind kind) override {
        return files.lock(handle, kind);
    }
    platform::Result openToView(std::string_view name, platform::Access asked,
                                platform::Handle& handle) override {
        return asked == platform::Access::ReadWrite && name == held
                   ? inUse()
                   : files.openToView(name, asked, handle);
    }
    platform::Result foreseeCreate(std::string_view name, platform::Handle& handle,
                                   platform::ReportLook& look) override {
        return name == held ? inUse() : files.foreseeCreate(name, handle, look);
    }
    platform::Result readAt(platform::Handle handle, std::int64_t offset,
                            std::span<std::byte> into) override {
        return files.readAt(handle, offset, into);
    }
    platform::Result writeAt(platform::Handle handle, std::int64_t offset,
                             std::span<const std::byte> from) override {
        return files.writeAt(handle, offset, from);
    }
    platform::Result read(platform::Handle handle, std::span<std::byte> into) override {
        return files.read(handle, into);
    }
    platform::Result write(platform::Handle handle, std::span<const std::byte> from) override {
        return files.write(handle, from);
    }
    platform::Result close(platform::Handle handle) override { return files.close(handle); }
    platform::Result replaceWhole(std::string_view path,
                                  std::span<const std::byte> bytes) override {
        return path == held ? inUse() : files.replaceWhole(path, bytes);
    }
    platform::Result openHistory(std::string_view path, std::span<std::byte> into,
                                 platform::Handle& history) override {
        return path == held ? inUse() : files.openHistory(path, into, history);
    }
    platform::Result foreseeHistory(std::string_view path, std::span<std::byte> into,
                                    platform::HistoryLook& look) override {
        return path == held ? inUse() : files.foreseeHistory(path, into, look);
    }
    platform::Result appendWhole(platform::Handle history,
                                 std::span<const std::byte> bytes) override {
        return files.appendWhole(history, bytes);
    }

  private:
    static platform::Result inUse() {
        return platform::Result{platform::code::AccessDenied, 0, platform::Refusal::InUse};
    }
};

TEST(DryRunWords,
     AFileInUseIsToldFromAReadOnlyOne){const struct {const char * held; // by another program
const char* readOnly;                                                   // or read-only
const char* message;
const char* words;
} // namespace
cases[] = {
    {"PLAYER.QM", "", "Runtime error 005 at 0001:0001.\r\n",
     "the run would stop opening PLAYER.QM: access to PLAYER.QM is denied: it is in use by "
     "another program"},
    {"", "PLAYER.QM", "Runtime error 005 at 0001:0001.\r\n",
#ifdef _WIN32
     "the run would stop opening PLAYER.QM: access to PLAYER.QM is denied (read-only, a "
     "directory, or a link to one of the game's files)"},
#else
     "the run would stop opening PLAYER.QM: access to PLAYER.QM is denied (read-only, a "
     "directory, a link to one of the game's files, or append-only or immutable: see "
     "lsattr)"},
#endif
    {"rankings.ans", "", "Runtime error 005 at 0005:0001.\r\n",
     "access to rankings.ans is denied: it is in use by another program"},
    {"page.html", "", "Runtime error 005 at 0005:0008.\r\n",
     "access to the --html file 'page.html' is denied: it is in use by another program"},
};
for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    HeldElsewhere disk;
    test::smallWorld().install(disk.files);
    disk.held = c.held;
    if (*c.readOnly != '\0') {
        disk.files.readOnlyFiles.insert(c.readOnly);
    }
    PageRequest pages;
    pages.html = "page.html";
    const DryRun run = dryRun(disk, false, pages);
    EXPECT_EQ(run.outcome.status, 5);
    EXPECT_EQ(run.outcome.message, c.message);
    const auto words = failureWords(run.outcome, pages);
    ASSERT_TRUE(words.has_value());
    const std::string lines = failureLines(*words, "qmrank --dry-run", true);
    EXPECT_NE(lines.find(c.words), std::string::npos) << lines;
}
} // namespace qm

} // namespace
} // namespace qm
