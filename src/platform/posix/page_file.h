// Writing a page beside the game (--html, --utf8) on POSIX.
#pragma once

#include "platform/host.h"
#include "platform/page_names.h"
#include "platform/posix/file_attribute.h"
#include "platform/posix/file_id.h"
#include "platform/posix/path_walk.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm::platform {

// The devices and FIFOs a run opened for its pages as it looked at them,
// by the path as given, each held open until that page is written through
// it.
class HeldDevices {
  public:
    // The descriptor held for path, if it is of the file id, which the
    // caller then writes through and closes; -1 when there is none.
    int take(const std::string& path, const FileId& id);
    void keep(const std::string& path, const FileId& id, int fd);

  private:
    struct Held {
        std::string path;
        FileId id;
        int fd;
    };
    std::vector<Held> held_;
};

// What a file found is, as a page's rule tells kinds apart.
FileKind kindOf(const struct stat& file);

// A regular file, or none yet, or a link, is replaced whole: a new file made
// beside it is written, synced and renamed over it, so a reader sees the old
// page or the new one and a link of that name is replaced, never followed.
// A standard stream (or a link to it, /dev/stdout, /proc/self/fd/1) or
// another descriptor named through /proc/self/fd or /dev/fd is written to
// through its descriptor; a character device or a pipe is opened and written
// to (a socket cannot be opened). Refused as access denied: one of the known
// game files or reports, a game file's name in any case in the game's
// directory, a directory and a block device. A missing name where a view
// foresaw a report it did not make is taken for that report; a link of the
// page's own name that leads there is replaced, as in the real run.
Result writePage(std::string_view path, std::span<const std::byte> bytes,
                 const PosixKnownFiles& known, const ForeseenNames& foreseen,
                 AppendOnlyDirectories& appendOnly, HeldDevices& held);

// What writePage would meet before a byte is written, changing nothing:
// the same look and the same decision, where the game's files and reports
// are also those of the game's directory as the run will find them
// (gameFiles: the reports are not made yet). A device or FIFO is opened
// for writing as writePage would open it, and held in held for that write:
// a FIFO that no program reads is refused. For a new file beside the page,
// whether its directory takes one: this user may write it, its file
// system is not read-only and has a free block. Nothing is written ahead,
// so what a device would answer to the write (a full one, /dev/full)
// stays unknown.
Result checkPage(std::string_view path, const PosixKnownFiles& known,
                 std::span<const FileId> gameFiles, const ForeseenNames& foreseen,
                 AppendOnlyDirectories& appendOnly, HeldDevices& held);

} // namespace qm::platform
