// A host that passes every operation on to another host and logs it, and
// that can make the N-th file operation of a run fail with a chosen host
// error or come back short. The test seam for operation order and faults.
#pragma once

#include "platform/host.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qm::platform {

struct LoggedOperation {
    Operation kind;
    std::string file;
    std::int64_t offset = 0;            // positioned transfers only
    std::size_t size = 0;               // bytes asked for
    std::vector<std::uint8_t> data;     // what a write was given
    std::size_t consoleLinesBefore = 0; // progress lines written before it
};

struct Fault {
    std::size_t operation = 0;             // 1-based number of the file operation
    int hostError = 0;                     // fail with this host error number...
    std::optional<std::size_t> shortBytes; // ...or transfer only this many bytes
};

class RecordingHost final : public ViewableHost {
  public:
    explicit RecordingHost(Host& inner) : inner_(inner) {}
    // One that a view can read a game through: its opens to view and the
    // creates it foresees are logged, and failed, as the operations they
    // stand for.
    explicit RecordingHost(ViewableHost& inner) : inner_(inner), viewable_(&inner) {}

    std::vector<LoggedOperation> log;
    std::vector<std::string> console;
    std::optional<Fault> fault;

    Result openExisting(std::string_view name, Access access, Handle& handle) override;
    Result create(std::string_view name, Handle& handle) override;
    Result lock(Handle handle, LockKind kind) override;
    Result openToView(std::string_view name, Access asked, Handle& handle) override;
    Result foreseeCreate(std::string_view name, Handle& handle, ReportLook& look) override;
    Result readAt(Handle handle, std::int64_t offset, std::span<std::byte> into) override;
    Result writeAt(Handle handle, std::int64_t offset, std::span<const std::byte> from) override;
    Result read(Handle handle, std::span<std::byte> into) override;
    Result write(Handle handle, std::span<const std::byte> from) override;
    Result close(Handle handle) override;
    Result replaceWhole(std::string_view path, std::span<const std::byte> bytes) override;
    Result checkReplace(std::string_view path) override;
    Result roomForFiles(std::size_t count) override { return inner_.roomForFiles(count); }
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
    std::optional<std::uint64_t> fileSizeLimit() const override {
        return viewable_ != nullptr ? viewable_->fileSizeLimit() : std::nullopt;
    }

  private:
    Host& inner_;
    ViewableHost* viewable_ = nullptr; // inner_, when a view can read through it
    std::map<Handle, std::string> names_;

    LoggedOperation& note(Operation kind, std::string file);
    std::optional<Fault> faultHere() const;
    std::string nameOf(Handle handle) const;
};

} // namespace qm::platform
