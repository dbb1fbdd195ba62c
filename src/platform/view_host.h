// The host of the views (the dry run and the explanations): the real run's
// code works on it as on the disk, but nothing on the disk is ever written.
// Each data file is opened for reading only, as openExisting would have to
// open it, and copied into memory, where the run changes it; the weights
// file is read from the disk as it is; a report goes to memory, after the
// checks that creating it on the disk would meet.
#pragma once

#include "platform/memory_host.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qm::platform {

class ViewHost final : public Host {
  public:
    // progress: whether the run's progress lines go to standard error.
    ViewHost(Host& disk, bool progress) : disk_(disk), progress_(progress) {}

    // The files as the run left them in memory.
    const MemoryHost& copy() const { return copy_; }
    // The data files as they were read from the disk.
    const std::map<std::string, std::vector<std::uint8_t>, std::less<>>& original() const {
        return original_;
    }

    Result openExisting(std::string_view name, Access access, Handle& handle) override;
    Result create(std::string_view name, Handle& handle) override;
    Result lock(Handle handle, LockKind kind) override;
    Result openToView(std::string_view name, Access asked, Handle& handle) override;
    Result foreseeCreate(std::string_view name, Handle& handle) override;
    Result readAt(Handle handle, std::int64_t offset, std::span<std::byte> into) override;
    Result writeAt(Handle handle, std::int64_t offset, std::span<const std::byte> from) override;
    Result read(Handle handle, std::span<std::byte> into) override;
    Result write(Handle handle, std::span<const std::byte> from) override;
    Result close(Handle handle) override;
    Result replaceWhole(std::string_view path, std::span<const std::byte> bytes) override;
    void consoleLine(std::string_view text) override;

  private:
    struct Open {
        Handle disk = -1;
        std::optional<Handle> memory; // none: a file read from the disk as it is
    };
    Host& disk_;
    bool progress_;
    MemoryHost copy_;
    std::map<std::string, std::vector<std::uint8_t>, std::less<>> original_;
    std::map<Handle, Open> open_; // by the handle the run holds
    Handle next_ = 1;

    Handle keep(Open open);
    void load(std::string_view name, Handle disk);
};

} // namespace qm::platform
