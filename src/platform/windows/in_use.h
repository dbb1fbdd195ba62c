// Whether the game is in use: another program has a data file open for
// writing, or holds a byte-range lock on its records. Windows does not say
// which program.
#pragma once

#include <string>
#include <string_view>

namespace qm::platform {

// What another program holds of a game file.
enum class Hold {
    None,
    OpenForWriting,
    RecordLock,     // on bytes of the records that are there
    PastTheRecords, // beyond the file's last byte, short of a view's mark
};

// path (UTF-8) is the file as the run will open it; this process must not
// have the file open for writing itself.
Hold holdOnGameFile(const std::string& path);

// The hold in words, for the file named name as it is on the disk.
std::string holdWords(Hold hold, std::string_view name);

// Whether another qmrank holds the run lock on the file at path.
bool heldByAnotherRun(const std::string& path);

// Whether a run's lock on the open file (a HANDLE) would now be refused by
// anything but views' shares: a run's lock, or a reader's on its byte
// without a view's mark. Windows tells no lock without taking one, so an
// exclusive lock on each byte is taken and given back at once.
bool runLockRefusedButForViews(void* file);

} // namespace qm::platform
