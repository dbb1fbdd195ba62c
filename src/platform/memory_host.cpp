#include "platform/memory_host.h"

#include <algorithm>
#include <cstring>

namespace qm::platform {

namespace {
using code::AccessDenied;
using code::FileNotFound;
using code::GeneralFailure;
using code::InvalidHandle;
} // namespace

MemoryHost::OpenFile* MemoryHost::fileFor(Handle handle) {
    if (handle < 0 || static_cast<std::size_t>(handle) >= handles_.size() ||
        !handles_[static_cast<std::size_t>(handle)].open) {
        return nullptr;
    }
    return &handles_[static_cast<std::size_t>(handle)];
}

Handle MemoryHost::newHandle(std::string_view name, bool readable, bool writable) {
    handles_.push_back(OpenFile{std::string(name), writable, readable, 0, true});
    return static_cast<Handle>(handles_.size() - 1);
}

Result MemoryHost::openExisting(std::string_view name, Access access, Handle& handle) {
    if (files.find(name) == files.end()) {
        return Result{FileNotFound, 0};
    }
    const bool writable = access == Access::ReadWrite;
    if (writable && readOnlyFiles.contains(name)) {
        return Result{AccessDenied, 0};
    }
    handle = newHandle(name, true, writable);
    openedExisting_.emplace(name);
    return Result{};
}

Result MemoryHost::create(std::string_view name, Handle& handle) {
    if (readOnlyFiles.contains(name) || openedExisting_.contains(name)) {
        return Result{AccessDenied, 0};
    }
    files[std::string(name)].clear();
    created_.emplace(name);
    handle = newHandle(name, false, true);
    return Result{};
}

Result MemoryHost::openToView(std::string_view name, Access asked, Handle& handle) {
    if (files.find(name) == files.end()) {
        return Result{FileNotFound, 0};
    }
    if (asked == Access::ReadWrite && readOnlyFiles.contains(name)) {
        return Result{AccessDenied, 0};
    }
    handle = newHandle(name, true, false);
    openedExisting_.emplace(name);
    return Result{};
}

Result MemoryHost::foreseeCreate(std::string_view name, Handle& handle, ReportLook&) {
    if (readOnlyFiles.contains(name) || openedExisting_.contains(name)) {
        return Result{AccessDenied, 0};
    }
    created_.emplace(name);
    handle = newHandle(name, false, false);
    return Result{};
}

Result MemoryHost::checkReplace(std::string_view path) {
    if (readOnlyFiles.contains(path) || openedExisting_.contains(path) || created_.contains(path)) {
        return Result{AccessDenied, 0};
    }
    return Result{};
}

Result MemoryHost::replaceWhole(std::string_view path, std::span<const std::byte> bytes) {
    if (readOnlyFiles.contains(path) || openedExisting_.contains(path) || created_.contains(path)) {
        return Result{AccessDenied, 0};
    }
    const auto* first = reinterpret_cast<const std::uint8_t*>(bytes.data());
    files[std::string(path)].assign(first, first + bytes.size());
    return Result{code::Success, bytes.size()};
}

bool MemoryHost::refusesHistory(std::string_view path) const {
    return readOnlyFiles.contains(path) || openedExisting_.contains(path) ||
           created_.contains(path);
}

namespace {

// The last into.size() bytes of bytes.
Result endOf(const std::vector<std::uint8_t>& bytes, std::span<std::byte> into) {
    const std::size_t count = std::min(bytes.size(), into.size());
    std::transform(bytes.end() - static_cast<std::ptrdiff_t>(count), bytes.end(), into.begin(),
                   [](std::uint8_t b) { return std::byte{b}; });
    return Result{code::Success, count};
}

} // namespace

Result MemoryHost::openHistory(std::string_view path, std::span<std::byte> into, Handle& history) {
    if (refusesHistory(path)) {
        return Result{AccessDenied, 0};
    }
    const bool made = !files.contains(path);
    const Result read = endOf(files[std::string(path)], into);
    history = newHandle(path, false, true);
    if (made) {
        madeHistories_[history] = path;
    }
    return read;
}

Result MemoryHost::foreseeHistory(std::string_view path, std::span<std::byte> into,
                                  HistoryLook& look) {
    if (refusesHistory(path)) {
        return Result{AccessDenied, 0};
    }
    const auto found = files.find(path);
    if (found == files.end()) {
        look.size = 0;
        return Result{};
    }
    look.size = found->second.size();
    return endOf(found->second, into);
}

Result MemoryHost::appendWhole(Handle history, std::span<const std::byte> bytes) {
    OpenFile* file = fileFor(history);
    if (file == nullptr || !file->writable) {
        return Result{InvalidHandle, 0};
    }
    file->open = false;
    if (refusesHistory(file->name)) {
        return Result{AccessDenied, 0};
    }
    const auto* first = reinterpret_cast<const std::uint8_t*>(bytes.data());
    auto& kept = files[file->name];
    kept.insert(kept.end(), first, first + bytes.size());
    madeHistories_.erase(history);
    return Result{code::Success, bytes.size()};
}

void MemoryHost::withdrawHistory(Handle history) {
    const auto made = madeHistories_.find(history);
    if (made == madeHistories_.end()) {
        return;
    }
    if (OpenFile* file = fileFor(history)) {
        file->open = false;
    }
    if (const auto found = files.find(made->second);
        found != files.end() && found->second.empty()) {
        files.erase(found);
    }
    madeHistories_.erase(made);
}

std::optional<GameHolder> MemoryHost::gameInUse(std::span<const std::string_view>, std::int64_t,
                                                const GameHolder* before) {
    looks.push_back({true, before != nullptr ? std::optional(*before) : std::nullopt});
    if (holders.empty()) {
        return std::nullopt;
    }
    GameHolder found = holders.front();
    holders.pop_front();
    return found;
}

bool MemoryHost::gameStillInUse(std::span<const std::string_view>, std::int64_t,
                                const GameHolder& before) {
    looks.push_back({false, before});
    if (holders.empty()) {
        return false;
    }
    holders.pop_front();
    return true;
}

Result MemoryHost::lock(Handle handle, LockKind) {
    const OpenFile* file = fileFor(handle);
    if (file == nullptr) {
        return Result{InvalidHandle, 0};
    }
    return Result{lockedElsewhere.contains(file->name) ? AccessDenied : code::Success, 0};
}

std::optional<std::int64_t> MemoryHost::fileSize(Handle handle) {
    const OpenFile* file = fileFor(handle);
    if (file == nullptr) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(files[file->name].size());
}

Result MemoryHost::readAt(Handle handle, std::int64_t offset, std::span<std::byte> into) {
    OpenFile* file = fileFor(handle);
    if (file == nullptr || !file->readable) {
        return Result{InvalidHandle, 0};
    }
    if (offset < 0) {
        return Result{GeneralFailure, 0};
    }
    if (const auto error = readErrors.find(file->name); error != readErrors.end()) {
        return Result{error->second, 0};
    }
    const auto& bytes = files[file->name];
    const auto start = static_cast<std::size_t>(offset);
    if (start >= bytes.size()) {
        return Result{};
    }
    const std::size_t count = std::min(into.size(), bytes.size() - start);
    std::memcpy(into.data(), bytes.data() + start, count);
    return Result{code::Success, count};
}

Result MemoryHost::writeAt(Handle handle, std::int64_t offset, std::span<const std::byte> from) {
    OpenFile* file = fileFor(handle);
    if (file == nullptr || !file->writable) {
        return Result{InvalidHandle, 0};
    }
    if (offset < 0) {
        return Result{GeneralFailure, 0};
    }
    auto& bytes = files[file->name];
    const auto start = static_cast<std::size_t>(offset);
    if (bytes.size() < start + from.size()) {
        bytes.resize(start + from.size());
    }
    std::memcpy(bytes.data() + start, from.data(), from.size());
    return Result{code::Success, from.size()};
}

Result MemoryHost::read(Handle handle, std::span<std::byte> into) {
    OpenFile* file = fileFor(handle);
    if (file == nullptr) {
        return Result{InvalidHandle, 0};
    }
    const auto result = readAt(handle, static_cast<std::int64_t>(file->position), into);
    file->position += result.bytes;
    return result;
}

Result MemoryHost::write(Handle handle, std::span<const std::byte> from) {
    OpenFile* file = fileFor(handle);
    if (file == nullptr) {
        return Result{InvalidHandle, 0};
    }
    const auto result = writeAt(handle, static_cast<std::int64_t>(file->position), from);
    file->position += result.bytes;
    return result;
}

Result MemoryHost::close(Handle handle) {
    OpenFile* file = fileFor(handle);
    if (file == nullptr) {
        return Result{InvalidHandle, 0};
    }
    file->open = false;
    return Result{};
}

void MemoryHost::consoleLine(std::string_view text) {
    console.emplace_back(text);
}

std::size_t MemoryHost::openCount() const {
    return static_cast<std::size_t>(
        std::count_if(handles_.begin(), handles_.end(), [](const OpenFile& f) { return f.open; }));
}

} // namespace qm::platform
