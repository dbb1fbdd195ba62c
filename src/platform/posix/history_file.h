// The history beside the game (--history FILE) on POSIX: opened for
// appending before the game is changed, its end read, and a line appended
// whole or not at all.
#pragma once

#include "platform/host.h"
#include "platform/posix/file_id.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace qm::platform {

// Refused as a page is (a directory, a block device, one of the game's
// files or reports by any name a later run would take for it), and so is a
// file of the game reached through a link or by another name (gameFiles:
// the six files of the game's directory as the run finds them), since the
// line goes through links, and a history already at the limit on file size
// (sizeLimit), to which no line can be appended. Otherwise path is opened for appending,
// made when missing (made then says so), and fd holds it for
// appendToHistory; the last into.size() bytes of a regular file are read, a
// device or pipe gives none. A FIFO that nothing reads cannot be opened for
// writing. A history made here is removed again when the open fails.
Result openHistoryFile(std::string_view path, std::span<std::byte> into,
                       const PosixKnownFiles& known, std::span<const FileId> gameFiles,
                       std::optional<std::uint64_t> sizeLimit, int& fd, bool& made);

// A history that openHistoryFile made, of identity id, that no line went
// into: removed if path still names that very file, and it is still empty.
void removeMadeHistory(std::string_view path, const FileId& id);

// What openHistoryFile would meet, found with stat, the access rules, the
// immutable flag and the process table (whether a FIFO has a reader),
// without opening anything for writing; look: as ViewableHost wants it,
// with the facts openHistoryFile decides on, left to the caller to decide.
Result foreseeHistoryFile(std::string_view path, std::span<std::byte> into,
                          const PosixKnownFiles& known, std::span<const FileId> gameFiles,
                          std::optional<std::uint64_t> sizeLimit, HistoryLook& look);

// One write through fd, which is O_APPEND. To a regular file a line that
// would pass sizeLimit is refused before anything is written (EFBIG), and
// so is one the disk has no room for, where the file system can reserve it;
// a short or failed write (a full disk, a file-size limit) is cut off again
// with ftruncate to the length the file had, and where that too fails (an
// append-only file) the refusal is PartOfLineLeft. The break signals are
// held back meanwhile, so a break can come only before the write or after
// the file is whole again. fd is closed.
Result appendToHistory(int fd, std::span<const std::byte> bytes, const PosixKnownFiles& known,
                       std::optional<std::uint64_t> sizeLimit);

} // namespace qm::platform
