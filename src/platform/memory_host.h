// A host whose files live in memory, so that a whole run can be made in one
// process without touching a disk. It ships in the program: the views make
// the real run on an in-memory copy of the game, and the explanations build
// the ranked list again over the player file as it was. The unit tests and
// fuzz targets use it too.
#pragma once

#include "platform/host.h"

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace qm::platform {

class MemoryHost final : public ViewableHost {
  public:
    std::map<std::string, std::vector<std::uint8_t>, std::less<>> files;
    std::set<std::string, std::less<>> readOnlyFiles;   // opening these for writing is refused
    std::set<std::string, std::less<>> lockedElsewhere; // another run holds their lock
    std::map<std::string, std::uint8_t, std::less<>> readErrors; // reading these fails so
    std::vector<std::string> console;
    // Another program holds the game: each look at it finds the first of
    // holders, and takes it off; with none left the game is at rest. looks
    // notes each look: whether it named the holder (gameInUse) or only
    // asked whether the game is still in use, and the holder it was given
    // as found before.
    struct GameLook {
        bool named = true;
        std::optional<GameHolder> before;
        bool operator==(const GameLook&) const = default;
    };
    std::deque<GameHolder> holders;
    std::vector<GameLook> looks;

    Result openExisting(std::string_view name, Access access, Handle& handle) override;
    Result create(std::string_view name, Handle& handle) override;
    Result lock(Handle handle, LockKind kind) override;
    Result openToView(std::string_view name, Access asked, Handle& handle) override;
    Result foreseeCreate(std::string_view name, Handle& handle, ReportLook& look) override;
    Result readAt(Handle handle, std::int64_t offset, std::span<std::byte> into) override;
    std::optional<std::int64_t> fileSize(Handle handle) override;
    Result writeAt(Handle handle, std::int64_t offset, std::span<const std::byte> from) override;
    Result read(Handle handle, std::span<std::byte> into) override;
    Result write(Handle handle, std::span<const std::byte> from) override;
    Result close(Handle handle) override;
    Result replaceWhole(std::string_view path, std::span<const std::byte> bytes) override;
    Result checkReplace(std::string_view path) override;
    Result openHistory(std::string_view path, std::span<std::byte> into, Handle& history) override;
    Result foreseeHistory(std::string_view path, std::span<std::byte> into,
                          HistoryLook& look) override;
    Result appendWhole(Handle history, std::span<const std::byte> bytes) override;
    void withdrawHistory(Handle history) override;
    std::optional<GameHolder> gameInUse(std::span<const std::string_view> files,
                                        std::int64_t recordSize, const GameHolder* before) override;
    bool gameStillInUse(std::span<const std::string_view> files, std::int64_t recordSize,
                        const GameHolder& before) override;
    void consoleLine(std::string_view text) override;

    std::size_t openCount() const;

  private:
    struct OpenFile {
        std::string name;
        bool writable = false;
        bool readable = false;
        std::size_t position = 0;
        bool open = false;
    };
    std::vector<OpenFile> handles_;
    std::set<std::string, std::less<>> openedExisting_;
    std::set<std::string, std::less<>> created_;  // by create or foreseeCreate
    std::map<Handle, std::string> madeHistories_; // by openHistory, until a line is in

    OpenFile* fileFor(Handle handle);
    Handle newHandle(std::string_view name, bool readable, bool writable);
    // A history that is one of the run's files, or read-only, is refused.
    bool refusesHistory(std::string_view path) const;
};

} // namespace qm::platform
