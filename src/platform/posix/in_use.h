// Whether the game is in use: another process has a data file open for
// writing, or holds a record lock on it.
#pragma once

#include "platform/host.h"
#include "platform/page_names.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace qm::platform {

struct Look {
    bool anotherRun = false;          // another qmrank's run holds the run lock
    std::optional<GameHolder> holder; // the game's holder
    // Not named, and no lease told whether the file is open for writing (a
    // file of another owner): only the process table can tell.
    bool undecided = false;
    // The look's own lease was broken while it held it: a writer opened
    // the file just then.
    bool leaseBroken = false;
};

// How far a look goes for the holder of a file in use.
struct Naming {
    // Whether to name the holder (its words); without, the words may be
    // left out, and the process table is read only where nothing else tells
    // whether the file is in use.
    bool name = true;
    std::int64_t first = 0; // a process asked before the process table (0: none)
    // Whether this process and the process table may be asked; without,
    // first alone, and a holder it is not goes unnamed (no holder).
    bool walk = true;
};

// fd is a read-only descriptor of the file named name, of records of
// recordSize bytes, which this process has open for writing nowhere else;
// runLockHere: the file carries the run lock (PLAYER.QM), so that a write
// lock on its byte is another run, and on any other file a lock like any
// beyond the records. A file that is no regular file is at
// rest: the run's own open meets it.
// Without naming.name, a file that only the process table could tell of is
// left undecided, for openForWritingElsewhere.
Look lookAt(int fd, std::string_view name, std::int64_t recordSize, Naming naming,
            bool runLockHere);

// Whether process pid has the file of fd open for writing, or holds a
// record lock on it through one of its descriptors.
bool heldBy(std::int64_t pid, int fd);

// Whether another process has any of files open for writing, or mapped
// for writing: first asked alone, and only if it has none, the process
// table read for them all (their maps only where no descriptor shows one).
bool openForWritingElsewhere(std::span<const struct stat> files, std::int64_t first);

// Whether another process reads the FIFO, as far as the process table shows
// (it hides other users' processes from an ordinary user).
FifoReader readerOf(const struct stat& fifo);

} // namespace qm::platform
