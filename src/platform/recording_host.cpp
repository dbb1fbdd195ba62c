#include "platform/recording_host.h"

#include <algorithm>

namespace qm::platform {

LoggedOperation& RecordingHost::note(Operation kind, std::string file) {
    log.push_back(LoggedOperation{kind, std::move(file), 0, 0, {}, console.size()});
    return log.back();
}

std::optional<Fault> RecordingHost::faultHere() const {
    if (fault && fault->operation == log.size()) {
        return fault;
    }
    return std::nullopt;
}

std::string RecordingHost::nameOf(Handle handle) const {
    const auto found = names_.find(handle);
    return found == names_.end() ? std::string() : found->second;
}

Result RecordingHost::openExisting(std::string_view name, Access access, Handle& handle) {
    note(Operation::Open, std::string(name));
    if (const auto f = faultHere()) {
        return Result{codeFromHostError(f->hostError), 0};
    }
    const auto result = inner_.openExisting(name, access, handle);
    if (result.code == 0) {
        names_[handle] = std::string(name);
    }
    return result;
}

Result RecordingHost::create(std::string_view name, Handle& handle) {
    note(Operation::Create, std::string(name));
    if (const auto f = faultHere()) {
        return Result{codeFromHostError(f->hostError), 0};
    }
    const auto result = inner_.create(name, handle);
    if (result.code == 0) {
        names_[handle] = std::string(name);
    }
    return result;
}

Result RecordingHost::readAt(Handle handle, std::int64_t offset, std::span<std::byte> into) {
    auto& entry = note(Operation::ReadAt, nameOf(handle));
    entry.offset = offset;
    entry.size = into.size();
    if (const auto f = faultHere()) {
        if (!f->shortBytes) {
            return Result{codeFromHostError(f->hostError), 0};
        }
        into = into.first(std::min(into.size(), *f->shortBytes));
    }
    return inner_.readAt(handle, offset, into);
}

Result RecordingHost::writeAt(Handle handle, std::int64_t offset, std::span<const std::byte> from) {
    auto& entry = note(Operation::WriteAt, nameOf(handle));
    entry.offset = offset;
    entry.size = from.size();
    const auto* first = reinterpret_cast<const std::uint8_t*>(from.data());
    entry.data.assign(first, first + from.size());
    if (const auto f = faultHere()) {
        if (!f->shortBytes) {
            return Result{codeFromHostError(f->hostError), 0};
        }
        from = from.first(std::min(from.size(), *f->shortBytes));
    }
    return inner_.writeAt(handle, offset, from);
}

Result RecordingHost::read(Handle handle, std::span<std::byte> into) {
    note(Operation::Read, nameOf(handle)).size = into.size();
    if (const auto f = faultHere()) {
        if (!f->shortBytes) {
            return Result{codeFromHostError(f->hostError), 0};
        }
        into = into.first(std::min(into.size(), *f->shortBytes));
    }
    return inner_.read(handle, into);
}

Result RecordingHost::write(Handle handle, std::span<const std::byte> from) {
    auto& entry = note(Operation::Write, nameOf(handle));
    entry.size = from.size();
    const auto* first = reinterpret_cast<const std::uint8_t*>(from.data());
    entry.data.assign(first, first + from.size());
    if (const auto f = faultHere()) {
        if (!f->shortBytes) {
            return Result{codeFromHostError(f->hostError), 0};
        }
        from = from.first(std::min(from.size(), *f->shortBytes));
    }
    return inner_.write(handle, from);
}

Result RecordingHost::close(Handle handle) {
    note(Operation::Close, nameOf(handle));
    if (const auto f = faultHere()) {
        return Result{codeFromHostError(f->hostError), 0};
    }
    const auto result = inner_.close(handle);
    if (result.code == 0) {
        names_.erase(handle);
    }
    return result;
}

void RecordingHost::consoleLine(std::string_view text) {
    // Kept in the log only: a test run has no console to show it on.
    console.emplace_back(text);
}

void RecordingHost::releaseAll() {
    for (const auto& [handle, name] : names_) {
        inner_.close(handle);
    }
    names_.clear();
}

} // namespace qm::platform
