// Writing a page beside the game (--html, --utf8) on POSIX.
#pragma once

#include "platform/host.h"
#include "platform/page_names.h"
#include "platform/posix/file_id.h"
#include "platform/posix/path_walk.h"

#include <span>
#include <string_view>

namespace qm::platform {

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
                 const PosixKnownFiles& known, const ForeseenNames& foreseen);

} // namespace qm::platform
