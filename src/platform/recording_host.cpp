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

// The views' own calls are logged as the open and the create they stand
// for, so that a view's file operations can be failed in turn too. Only a
// recorder over a host that views read from has them.
Result RecordingHost::openToView(std::string_view name, Access asked, Handle& handle) {
    note(Operation::Open, std::string(name));
    if (const auto f = faultHere()) {
        return Result{codeFromHostError(f->hostError), 0};
    }
    if (viewable_ == nullptr) {
        return Result{code::InvalidHandle, 0};
    }
    const auto result = viewable_->openToView(name, asked, handle);
    if (result.code == 0) {
        names_[handle] = std::string(name);
    }
    return result;
}

Result RecordingHost::foreseeCreate(std::string_view name, Handle& handle, ReportLook& look) {
    note(Operation::Create, std::string(name));
    if (const auto f = faultHere()) {
        return Result{codeFromHostError(f->hostError), 0};
    }
    if (viewable_ == nullptr) {
        return Result{code::InvalidHandle, 0};
    }
    const auto result = viewable_->foreseeCreate(name, handle, look);
    if (result.code == 0) {
        names_[handle] = std::string(name);
    }
    return result;
}

Result RecordingHost::lock(Handle handle, LockKind kind) {
    note(Operation::Lock, nameOf(handle));
    if (const auto f = faultHere()) {
        return Result{codeFromHostError(f->hostError), 0};
    }
    return inner_.lock(handle, kind);
}

namespace {

// A fault due at this operation either fails it at once or cuts its
// transfer short.
template <typename Byte>
std::optional<Result> applyFault(const std::optional<Fault>& fault, std::span<Byte>& bytes) {
    if (!fault) {
        return std::nullopt;
    }
    if (!fault->shortBytes) {
        return Result{codeFromHostError(fault->hostError), 0};
    }
    bytes = bytes.first(std::min(bytes.size(), *fault->shortBytes));
    return std::nullopt;
}

void keepData(LoggedOperation& entry, std::span<const std::byte> from) {
    const auto* first = reinterpret_cast<const std::uint8_t*>(from.data());
    entry.data.assign(first, first + from.size());
}

} // namespace

Result RecordingHost::readAt(Handle handle, std::int64_t offset, std::span<std::byte> into) {
    auto& entry = note(Operation::ReadAt, nameOf(handle));
    entry.offset = offset;
    entry.size = into.size();
    if (const auto failure = applyFault(faultHere(), into)) {
        return *failure;
    }
    return inner_.readAt(handle, offset, into);
}

Result RecordingHost::writeAt(Handle handle, std::int64_t offset, std::span<const std::byte> from) {
    auto& entry = note(Operation::WriteAt, nameOf(handle));
    entry.offset = offset;
    entry.size = from.size();
    keepData(entry, from);
    if (const auto failure = applyFault(faultHere(), from)) {
        return *failure;
    }
    return inner_.writeAt(handle, offset, from);
}

Result RecordingHost::read(Handle handle, std::span<std::byte> into) {
    note(Operation::Read, nameOf(handle)).size = into.size();
    if (const auto failure = applyFault(faultHere(), into)) {
        return *failure;
    }
    return inner_.read(handle, into);
}

Result RecordingHost::write(Handle handle, std::span<const std::byte> from) {
    auto& entry = note(Operation::Write, nameOf(handle));
    entry.size = from.size();
    keepData(entry, from);
    if (const auto failure = applyFault(faultHere(), from)) {
        return *failure;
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

// A page is written whole or not at all, so a fault fails it outright.
Result RecordingHost::checkReplace(std::string_view path) {
    note(Operation::CheckReplace, std::string(path));
    if (const auto f = faultHere()) {
        return Result{codeFromHostError(f->hostError), 0};
    }
    return inner_.checkReplace(path);
}

Result RecordingHost::replaceWhole(std::string_view path, std::span<const std::byte> bytes) {
    auto& entry = note(Operation::Replace, std::string(path));
    entry.size = bytes.size();
    keepData(entry, bytes);
    if (const auto f = faultHere()) {
        return Result{codeFromHostError(f->hostError), 0};
    }
    return inner_.replaceWhole(path, bytes);
}

Result RecordingHost::openHistory(std::string_view path, std::span<std::byte> into,
                                  Handle& history) {
    note(Operation::OpenHistory, std::string(path)).size = into.size();
    if (const auto f = faultHere()) {
        return Result{codeFromHostError(f->hostError), 0};
    }
    const auto result = inner_.openHistory(path, into, history);
    if (result.code == 0) {
        names_[history] = std::string(path);
    }
    return result;
}

// Logged as the open it stands for, as the views' other calls are.
Result RecordingHost::foreseeHistory(std::string_view path, std::span<std::byte> into,
                                     HistoryLook& look) {
    note(Operation::OpenHistory, std::string(path)).size = into.size();
    if (const auto f = faultHere()) {
        return Result{codeFromHostError(f->hostError), 0};
    }
    if (viewable_ == nullptr) {
        return Result{code::InvalidHandle, 0};
    }
    return viewable_->foreseeHistory(path, into, look);
}

// An append is whole or not there at all, so a fault fails it outright.
Result RecordingHost::appendWhole(Handle history, std::span<const std::byte> bytes) {
    auto& entry = note(Operation::Append, nameOf(history));
    entry.size = bytes.size();
    keepData(entry, bytes);
    if (const auto f = faultHere()) {
        return Result{codeFromHostError(f->hostError), 0};
    }
    names_.erase(history);
    return inner_.appendWhole(history, bytes);
}

// Passed on, not logged: it comes after the run's failure, which was its
// last operation, and undoes only its making of the history.
void RecordingHost::withdrawHistory(Handle history) {
    names_.erase(history);
    inner_.withdrawHistory(history);
}

// Looking whether the game is in use is no file operation of a run: passed
// on, not logged, so that a game at rest is operation for operation what it
// always was.
std::optional<GameHolder> RecordingHost::gameInUse(std::span<const std::string_view> files,
                                                   std::int64_t recordSize,
                                                   const GameHolder* before) {
    return inner_.gameInUse(files, recordSize, before);
}

bool RecordingHost::gameStillInUse(std::span<const std::string_view> files, std::int64_t recordSize,
                                   const GameHolder& before) {
    return inner_.gameStillInUse(files, recordSize, before);
}

void RecordingHost::consoleLine(std::string_view text) {
    // Kept in the log only: a test run has no console to show it on.
    console.emplace_back(text);
}

} // namespace qm::platform
