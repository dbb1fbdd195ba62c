// Whether the game is in use: another process has a data file open for
// writing, or holds a record lock on it.
#pragma once

#include "platform/host.h"
#include "platform/page_names.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>

namespace qm::platform {

struct Look {
    bool anotherRun = false;          // another qmrank's run holds the run lock
    std::optional<GameHolder> holder; // the game's holder
};

// How far a look goes for the holder of a file in use.
struct Naming {
    // Whether to name the holder (its words); without, the words may be
    // left out, and the process table is read only where nothing else tells
    // whether the file is in use.
    bool name = true;
    std::int64_t first = 0; // a process asked before the process table (0: none)
};

// fd is a read-only descriptor of the file named name, of records of
// recordSize bytes, which this process
// has open for writing nowhere else. A file that is no regular file is at
// rest: the run's own open meets it.
Look lookAt(int fd, std::string_view name, std::int64_t recordSize, Naming naming);

// Whether another process reads the FIFO, as far as the process table shows
// (it hides other users' processes from an ordinary user).
FifoReader readerOf(const struct stat& fifo);

} // namespace qm::platform
