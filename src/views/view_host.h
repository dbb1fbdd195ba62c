// The host of the views (the dry run and the explanations): the real run's
// code works on it as on the disk, but nothing on the disk is ever written.
// Each data file is opened for reading only, as openExisting would have to
// open it, and copied into memory, where the run changes it; the weights
// file is read from the disk as it is; a report goes to memory, after the
// checks that creating it on the disk would meet. Nothing of a data file is
// read before the run holds its lock, so that a real run at work is never
// seen half done.
#pragma once

#include "platform/memory_host.h"
#include "views/foreseen_site.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qm {

class ViewHost final : public platform::Host {
  public:
    // progress: whether the run's progress lines go to standard error;
    // mostLoaded: how much of a data file a run can read, so that a device
    // that never ends is read no further.
    // refuseInUse: whether a game in use stops the run here as it would
    // stop the real run, or is only noted (inUseNow) and the run goes on.
    ViewHost(platform::ViewableHost& disk, bool progress, std::size_t mostLoaded,
             bool refuseInUse = true)
        : disk_(disk), progress_(progress), mostLoaded_(mostLoaded), refuseInUse_(refuseInUse) {}

    // The files as the run left them in memory.
    const platform::MemoryHost& copy() const { return copy_; }
    // What the run would have appended to its history: a view appends
    // nothing.
    const std::string& appended() const { return appended_; }
    // The data files as they were read from the disk.
    const std::map<std::string, std::vector<std::uint8_t>, std::less<>>& original() const {
        return original_;
    }
    // The reports and the history the run made or opened that are FIFOs
    // whose reader could not be known without opening them for writing
    // (see HistoryLook), by their names as the run gave them and as they
    // are on the disk.
    const std::vector<std::pair<std::string, std::string>>& readerUnknown() const {
        return readerUnknown_;
    }
    // What held the game when it was looked at, if anything did.
    const std::optional<platform::GameHolder>& inUseNow() const { return inUseNow_; }

    platform::Result openExisting(std::string_view name, platform::Access access,
                                  platform::Handle& handle) override;
    platform::Result create(std::string_view name, platform::Handle& handle) override;
    platform::Result lock(platform::Handle handle, platform::LockKind kind) override;
    platform::Result readAt(platform::Handle handle, std::int64_t offset,
                            std::span<std::byte> into) override;
    platform::Result writeAt(platform::Handle handle, std::int64_t offset,
                             std::span<const std::byte> from) override;
    platform::Result read(platform::Handle handle, std::span<std::byte> into) override;
    platform::Result write(platform::Handle handle, std::span<const std::byte> from) override;
    platform::Result close(platform::Handle handle) override;
    platform::Result replaceWhole(std::string_view path, std::span<const std::byte> bytes) override;
    platform::Result checkReplace(std::string_view path) override {
        return disk_.checkReplace(path);
    }
    platform::Result roomForFiles(std::size_t count) override { return disk_.roomForFiles(count); }
    platform::Result openHistory(std::string_view path, std::span<std::byte> into,
                                 platform::Handle& history) override;
    platform::Result appendWhole(platform::Handle history,
                                 std::span<const std::byte> bytes) override;
    // A view made no history: it only forgets the one it looked at.
    void withdrawHistory(platform::Handle history) override;
    std::optional<platform::GameHolder> gameInUse(std::span<const std::string_view> files,
                                                  std::int64_t recordSize,
                                                  const platform::GameHolder* before) override;
    bool gameStillInUse(std::span<const std::string_view> files, std::int64_t recordSize,
                        const platform::GameHolder& before) override;
    std::optional<std::int64_t> fileSize(platform::Handle handle) override;
    void consoleLine(std::string_view text) override;
    platform::SiteCalls& siteCalls() override { return site_; }

  private:
    ForeseenSite site_{platform::systemSiteCalls()};
    struct Open {
        platform::Handle disk = -1;
        std::optional<platform::Handle> memory; // none: a file read from the disk as it is
        std::string unread;        // a data file to copy once the lock is held, by its name
        std::uint64_t written = 0; // by sequential writes, where the next one goes
    };
    platform::ViewableHost& disk_;
    bool progress_;
    std::size_t mostLoaded_;
    bool refuseInUse_;
    std::optional<platform::GameHolder> inUseNow_;
    platform::MemoryHost copy_;
    std::map<std::string, std::vector<std::uint8_t>, std::less<>> original_;
    std::map<platform::Handle, Open> open_; // by the handle the run holds
    platform::Handle next_ = 1;
    std::string appended_;
    // The history the run opened, by its handle: its path, and its length on
    // the disk where a limit on file size holds it.
    struct History {
        std::string path;
        std::optional<std::uint64_t> size;
        platform::Handle held = -1; // the disk's stand-in for the run's open history
    };
    std::map<platform::Handle, History> histories_;
    std::vector<std::pair<std::string, std::string>> readerUnknown_;

    bool locked_ = false; // the game's shared lock is held

    platform::Handle keep(Open open);
    // One of the files the run opened or made: a data file or a report.
    bool isRunFile(std::string_view path) const;
    void load(std::string_view name, platform::Handle disk);
    Open* ready(platform::Handle handle);
    std::span<const std::byte> withinLimit(std::uint64_t offset,
                                           std::span<const std::byte> from) const;
};

} // namespace qm
