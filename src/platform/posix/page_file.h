// Writing a page beside the game (--html, --utf8) on POSIX.
#pragma once

#include "platform/host.h"
#include "platform/posix/file_id.h"

#include <span>
#include <string_view>

namespace qm::platform {

// A regular file, or none yet, is replaced whole: a new file made by mkstemp
// beside it is written, synced and renamed over it, so a reader sees the old
// page or the new one and a link of that name is replaced, never followed. A
// device, pipe or socket (or a link to one, such as /dev/stdout) is no file
// to replace: the page is written straight to it. One of the known game
// files or reports (a report a view only foresaw too, by its path's normal
// form), or a directory, is refused as access denied.
Result writePage(std::string_view path, std::span<const std::byte> bytes,
                 const PosixKnownFiles& known);

} // namespace qm::platform
