#include "views/view_host.h"

#include <algorithm>
#include <array>

namespace qm {

using platform::Access;
using platform::Handle;
using platform::LockKind;
using platform::Result;

namespace {

using platform::code::InvalidHandle;

} // namespace

Handle ViewHost::keep(Open open) {
    const Handle handle = next_++;
    open_[handle] = open;
    return handle;
}

// A read that fails here fails again at the run's first read of the file,
// where the real run would meet it.
void ViewHost::load(std::string_view name, Handle disk) {
    std::vector<std::uint8_t> bytes;
    std::array<std::byte, 65536> block;
    while (bytes.size() < mostLoaded_) {
        const auto wanted =
            std::span(block).first(std::min(block.size(), mostLoaded_ - bytes.size()));
        const Result result = disk_.readAt(disk, static_cast<std::int64_t>(bytes.size()), wanted);
        if (result.code != 0) {
            copy_.readErrors[std::string(name)] = result.code;
            break;
        }
        if (result.bytes == 0) {
            break;
        }
        const auto* first = reinterpret_cast<const std::uint8_t*>(block.data());
        bytes.insert(bytes.end(), first, first + result.bytes);
    }
    copy_.files[std::string(name)] = bytes;
    original_[std::string(name)] = std::move(bytes);
}

// A data file opened before the lock is copied when the lock is taken, or
// at its first use, whichever comes first.
Result ViewHost::openExisting(std::string_view name, Access access, Handle& handle) {
    Open open;
    const Result opened = disk_.openToView(name, access, open.disk);
    if (opened.code != 0) {
        return opened;
    }
    if (access == Access::ReadWrite) {
        open.unread = name;
    }
    handle = keep(open);
    if (locked_) {
        ready(handle);
    }
    return Result{.said = opened.said};
}

ViewHost::Open* ViewHost::ready(Handle handle) {
    const auto found = open_.find(handle);
    if (found == open_.end()) {
        return nullptr;
    }
    Open& open = found->second;
    if (!open.unread.empty()) {
        load(open.unread, open.disk);
        Handle memory = -1;
        copy_.openExisting(open.unread, Access::ReadWrite, memory);
        open.memory = memory;
        open.unread.clear();
    }
    return &open;
}

Result ViewHost::create(std::string_view name, Handle& handle) {
    Open open;
    platform::ReportLook look;
    // Refused by the disk host as the real run's create is refused.
    const Result foreseen = disk_.foreseeCreate(name, open.disk, look);
    if (foreseen.code != 0) {
        return foreseen;
    }
    const auto fifo = platform::foreseeFifo(look.reader);
    if (fifo.code) {
        disk_.close(open.disk);
        return Result{*fifo.code, 0, platform::Refusal::Unknown, foreseen.said}; // its name on disk
    }
    if (fifo.unknown) {
        readerUnknown_.emplace_back(name, foreseen.onDisk().empty() ? name : foreseen.onDisk());
    }
    Handle memory = -1;
    copy_.create(name, memory);
    open.memory = memory;
    handle = keep(open);
    return Result{.said = foreseen.said};
}

// A view shares the game with other views and waits for no one, but it
// does not look at a game that a real run is changing.
Result ViewHost::lock(Handle handle, LockKind) {
    const auto found = open_.find(handle);
    if (found == open_.end()) {
        return Result{InvalidHandle, 0};
    }
    const Result locked = disk_.lock(found->second.disk, LockKind::Shared);
    if (locked.code == 0) {
        locked_ = true;
        for (auto& entry : open_) {
            ready(entry.first);
        }
    }
    return locked;
}

Result ViewHost::readAt(Handle handle, std::int64_t offset, std::span<std::byte> into) {
    const Open* open = ready(handle);
    if (open == nullptr) {
        return Result{InvalidHandle, 0};
    }
    return open->memory ? copy_.readAt(*open->memory, offset, into)
                        : disk_.readAt(open->disk, offset, into);
}

std::optional<std::int64_t> ViewHost::fileSize(Handle handle) {
    const Open* open = ready(handle);
    if (open == nullptr) {
        return std::nullopt;
    }
    return open->memory ? copy_.fileSize(*open->memory) : disk_.fileSize(open->disk);
}

// A write in memory stops where the disk's limit on file size would stop
// it, so that the run meets the full disk it would meet there.
std::span<const std::byte> ViewHost::withinLimit(std::uint64_t offset,
                                                 std::span<const std::byte> from) const {
    const auto limit = disk_.fileSizeLimit();
    if (!limit) {
        return from;
    }
    const std::uint64_t room = offset < *limit ? *limit - offset : 0;
    return from.first(static_cast<std::size_t>(std::min<std::uint64_t>(from.size(), room)));
}

Result ViewHost::writeAt(Handle handle, std::int64_t offset, std::span<const std::byte> from) {
    const Open* open = ready(handle);
    if (open == nullptr || !open->memory) {
        return Result{InvalidHandle, 0};
    }
    return copy_.writeAt(*open->memory, offset,
                         withinLimit(static_cast<std::uint64_t>(offset), from));
}

Result ViewHost::read(Handle handle, std::span<std::byte> into) {
    const Open* open = ready(handle);
    if (open == nullptr) {
        return Result{InvalidHandle, 0};
    }
    return open->memory ? copy_.read(*open->memory, into) : disk_.read(open->disk, into);
}

Result ViewHost::write(Handle handle, std::span<const std::byte> from) {
    Open* open = ready(handle);
    if (open == nullptr || !open->memory) {
        return Result{InvalidHandle, 0};
    }
    const Result result = copy_.write(*open->memory, withinLimit(open->written, from));
    open->written += result.bytes;
    return result;
}

// The game is looked at on the disk as the real run looks at it.
std::optional<platform::GameHolder> ViewHost::gameInUse(std::span<const std::string_view> files,
                                                        std::int64_t recordSize,
                                                        const platform::GameHolder* before) {
    auto holder = disk_.gameInUse(files, recordSize, before);
    if (holder && !inUseNow_) {
        inUseNow_ = holder;
    }
    return refuseInUse_ ? holder : std::nullopt;
}

bool ViewHost::gameStillInUse(std::span<const std::string_view> files, std::int64_t recordSize,
                              const platform::GameHolder& before) {
    return refuseInUse_ && disk_.gameStillInUse(files, recordSize, before);
}

void ViewHost::consoleLine(std::string_view text) {
    if (progress_) {
        Host::consoleLine(text);
    }
}

Result ViewHost::close(Handle handle) {
    const auto found = open_.find(handle);
    if (found == open_.end()) {
        return Result{InvalidHandle, 0};
    }
    const Open open = found->second;
    open_.erase(found);
    if (open.memory) {
        copy_.close(*open.memory);
    }
    return disk_.close(open.disk);
}

// A page beside the game is the one file a view writes on the disk itself.
// The disk host decides on it as in the real run: it refuses one of the
// game's files and a report, including one that the run made only in
// memory, which that host foresaw.
Result ViewHost::replaceWhole(std::string_view path, std::span<const std::byte> bytes) {
    return disk_.replaceWhole(path, bytes);
}

// The history is looked at and read on the disk as it is, and the line the
// run would append is kept here: a view appends nothing. A game file or a
// report is refused as the real run would refuse it, and a line that would
// pass the limit on file size as the disk would refuse it.
Result ViewHost::openHistory(std::string_view path, std::span<std::byte> into, Handle& history) {
    if (isRunFile(path)) {
        return Result{platform::code::AccessDenied, 0};
    }
    // Refused by the disk host as the real run's open is refused; what a
    // FIFO's open would answer is foreseen here, from its reader.
    platform::HistoryLook look;
    const Result seen = disk_.foreseeHistory(path, into, look);
    const auto fifo = platform::foreseeFifo(look.reader);
    const Result foreseen = seen.code == 0 && fifo.code ? Result{*fifo.code, 0} : seen;
    if (foreseen.code == 0) {
        history = next_++;
        histories_[history] = History{std::string(path), look.size, look.held};
        if (fifo.unknown) {
            readerUnknown_.emplace_back(path, path);
        }
    }
    return foreseen;
}

void ViewHost::withdrawHistory(Handle history) {
    const auto found = histories_.find(history);
    if (found != histories_.end() && found->second.held != -1) {
        disk_.close(found->second.held);
    }
    histories_.erase(history);
}

Result ViewHost::appendWhole(Handle history, std::span<const std::byte> bytes) {
    const auto found = histories_.find(history);
    if (found == histories_.end()) {
        return Result{InvalidHandle, 0};
    }
    const History opened = found->second;
    histories_.erase(found);
    if (opened.held != -1) {
        disk_.close(opened.held);
    }
    if (isRunFile(opened.path)) {
        return Result{platform::code::AccessDenied, 0};
    }
    if (opened.size && withinLimit(*opened.size, bytes).size() < bytes.size()) {
        return Result{platform::code::ShortWrite, 0};
    }
    const auto* first = reinterpret_cast<const char*>(bytes.data());
    appended_.append(first, bytes.size());
    return Result{platform::code::Success, bytes.size()};
}

bool ViewHost::isRunFile(std::string_view path) const {
    while (path.starts_with("./")) {
        path.remove_prefix(2);
    }
    return copy_.files.contains(path);
}

} // namespace qm
