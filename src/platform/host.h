// The program's only door to the operating system: files, the console and
// standard output. Everything above this layer is portable; a host (POSIX,
// Windows, in memory, or one that wraps another) implements it.
#pragma once

#include "platform/codes.h"
#include "platform/page_names.h"
#include "platform/site_files.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace qm::platform {

using Handle = std::intptr_t;

enum class Access { ReadWrite, ReadOnly };

// The kinds of file operation a host offers.
enum class Operation {
    Open,
    Create,
    Lock,
    ReadAt,
    WriteAt,
    Read,
    Write,
    Close,
    Replace,
    OpenHistory,
    Append,
    CheckReplace // what a replace would meet, asked before the game changes
};

// An advisory lock on a whole game, on a byte beyond every record: only
// other qmrank runs see it, never the game itself or a DOS emulator's record
// locks. Exclusive: a run's. Shared: a view's, which other views share and
// which is refused wherever a run's would be now, but for other views.
enum class LockKind { Exclusive, Shared };

class Host {
  public:
    virtual ~Host() = default;

    // Opens an existing file; never creates one.
    virtual Result openExisting(std::string_view name, Access access, Handle& handle) = 0;
    // Creates a file for writing, or empties an existing one. A file that this
    // host has opened with openExisting is never emptied: that is refused as
    // access denied.
    virtual Result create(std::string_view name, Handle& handle) = 0;
    // Takes the lock at once, or fails with access denied when another run
    // holds it; it lasts until the process ends.
    virtual Result lock(Handle handle, LockKind kind) = 0;

    // One positioned transfer each: no seek state is kept between them.
    virtual Result readAt(Handle handle, std::int64_t offset, std::span<std::byte> into) = 0;
    virtual Result writeAt(Handle handle, std::int64_t offset, std::span<const std::byte> from) = 0;
    // Sequential transfers at the file's own position.
    virtual Result read(Handle handle, std::span<std::byte> into) = 0;
    virtual Result write(Handle handle, std::span<const std::byte> from) = 0;
    virtual Result close(Handle handle) = 0;
    // Writes a file beside the game (a web page) whole: the bytes go to a new
    // file in the same directory, which is then renamed over path, so that a
    // reader sees the old file or the new one, never a part. A path that is
    // one of the files this host has opened, created or foreseen creating is
    // refused as access denied.
    virtual Result replaceWhole(std::string_view path, std::span<const std::byte> bytes) = 0;
    // What replaceWhole(path) would meet, as far as it can be told before a
    // byte is written, changing nothing: refused over the same facts by the
    // same rule (decidePage), a FIFO that no program reads as foreseeFifo
    // tells it, and a directory that would take no new file. A run asks it
    // of each page and of the picture before the game changes. A host that
    // can tell nothing more ahead answers success.
    virtual Result checkReplace(std::string_view path);
    // Whether count more files could be open at once now, under the limit
    // of open files the process runs under: too many open files (4) where
    // they could not. Each is taken and let go again. A host with no such
    // limit answers success.
    virtual Result roomForFiles(std::size_t count);
    // For a file beside the game that grows by a line a run (the history).
    // openHistory opens path for appending, making the file when there is
    // none, so that a history the line could never be appended to stops the
    // run before anything else is changed, and reads its last into.size()
    // bytes, or all of a shorter file (bytes: how many; a device or pipe has
    // none). appendWhole adds bytes at its end through that handle in one
    // write and closes it; a write that fails or comes back short is undone
    // by cutting the file back to its old length, so the file holds all of
    // bytes or none. As a file that takes appends alone cannot be cut back,
    // a write the host can tell would come back short is refused before it
    // is made, and a part left all the same is told (PartOfLineLeft). Both
    // refuse one of the files this host has opened or created, and a
    // directory, as access denied.
    virtual Result openHistory(std::string_view path, std::span<std::byte> into,
                               Handle& history) = 0;
    virtual Result appendWhole(Handle history, std::span<const std::byte> bytes) = 0;
    // After a run that failed, for the history it opened on handle, before
    // its appendWhole or after one that failed: a history that openHistory
    // made is closed and removed again if its name still leads to that file
    // and it is still empty, so that a failed run leaves no new file; one
    // that was there before is left as it is. No failure comes of it. A
    // host that makes no history has nothing to do.
    virtual void withdrawHistory(Handle history);
    // Whether another program has one of the game's files open for writing
    // or holds a record lock on any byte of its records, that is, whether
    // the game is in use: its holder, or nothing. Readers are not
    // the game, nor a file that is missing or not a regular file (the run's
    // own open meets it), nor anything while another qmrank holds the run
    // lock on files[0] (that lock refuses this run). Looked at through
    // handles of the host's own, before the run opens the files for
    // writing, which would hide the others; no file operation of a run.
    // recordSize, to name the record a lock lies on. The holder is named,
    // through the process table where the system does not tell it at once;
    // before, if given, is the holder an earlier look named, whose process
    // is asked first.
    virtual std::optional<GameHolder> gameInUse(std::span<const std::string_view> files,
                                                std::int64_t recordSize, const GameHolder* before);
    // Whether the game is still in use after a look that found before, as
    // gameInUse would answer, by the quickest look the system allows: the
    // holder is not named, and where nothing else can tell (a file of
    // another owner, POSIX) before's process is asked, over every file, and
    // the process table read only once it holds none.
    virtual bool gameStillInUse(std::span<const std::string_view> files, std::int64_t recordSize,
                                const GameHolder& before);
    // The bytes at offset of the file open on handle as the run found them,
    // for a break to write back before it ends the process (see
    // keepForBreak in platform/process.h); forgetForBreak lets them go. A
    // host whose files no break leaves half changed has nothing to do.
    virtual void keepForBreak(Handle, std::int64_t, std::span<const std::byte>) {}
    virtual void forgetForBreak() {}
    // One progress line, written at once with its CR LF to standard error,
    // unless the progress lines are left out. A console that cannot be
    // written to never stops the run.
    virtual void consoleLine(std::string_view text);
    // The length in bytes of an open file, where the host can tell, for the
    // words of a file that is too short.
    virtual std::optional<std::int64_t> fileSize(Handle) { return std::nullopt; }
    // The calls a static site is built with: the system's, or a view's,
    // which reads the disk and makes nothing.
    virtual SiteCalls& siteCalls();
};

// Leaves out the progress lines of the process from now on (--quiet).
void leaveOutProgress();
// Whether the progress lines are shown: they are not left out.
bool progressShown();

// What a look at the history found beyond what openHistory answers.
struct HistoryLook {
    // The length of the file now (0 for one still to be made), or none for
    // a device or pipe, which no limit on file size holds.
    std::optional<std::uint64_t> size;
    // For a FIFO, whether it has a reader, for foreseeFifo: a view opens
    // nothing for writing, which alone would tell for sure.
    FifoReader reader = FifoReader::NotAFifo;
    // Where the host has a limit of open files: a handle that stands for
    // the one openHistory would hold until the line is appended, so that a
    // view holds as many files as the run. Close it.
    Handle held = -1;
};

// What a look at a report found beyond what create answers.
struct ReportLook {
    FifoReader reader = FifoReader::NotAFifo; // as HistoryLook's
};

// A host that the views can read a game from, changing nothing: the host of
// the process, or an in-memory one.
class ViewableHost : public Host {
  public:
    // Opens an existing file for reading only, and fails as openExisting
    // with the access asked for would, without asking for write access.
    virtual Result openToView(std::string_view name, Access asked, Handle& handle) = 0;
    // What create would meet, without creating or emptying anything:
    // refused over the same facts by the same rule (decideReport) as
    // create, and where it would go on, what a FIFO's reader is, for the
    // caller to foresee what its open would answer (foreseeFifo). The
    // handle stands for the file create would hold open; close it.
    virtual Result foreseeCreate(std::string_view name, Handle& handle, ReportLook& look) = 0;
    // What openHistory would meet, without making the file or writing
    // anything: refused over the same facts by the same rule
    // (historyRefused), stopping at the first refusal as openHistory does,
    // and where it would go on, what a FIFO's reader is, for the caller to
    // foresee (foreseeFifo); it reads the end as openHistory would.
    virtual Result foreseeHistory(std::string_view path, std::span<std::byte> into,
                                  HistoryLook& look) = 0;
    // The most bytes a file written here may hold (a limit on file size the
    // process runs under), if any, for a view to stop its writes in memory
    // where the disk would stop them.
    virtual std::optional<std::uint64_t> fileSizeLimit() const;
};

// A history refused over its facts (decideHistory), as a host answers.
std::optional<Result> historyRefused(const HistoryFacts& facts);

// The host of the running process (POSIX or Windows).
ViewableHost& systemHost();

// The host the current run works on. There is always one while a run is
// under way; asking for it at any other time is a fault of the program.
Host& host();

// Makes chosen the current host for its own lifetime, then puts back the one
// before it (or none).
class HostScope {
  public:
    explicit HostScope(Host& chosen);
    ~HostScope();
    HostScope(const HostScope&) = delete;
    HostScope& operator=(const HostScope&) = delete;

  private:
    Host* previous_;
};

// Host error number (errno, or a Windows error) to the DOS-numbered code.
std::uint8_t codeFromHostError(int hostError);

} // namespace qm::platform
