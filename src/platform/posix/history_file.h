// The history beside the game (--history FILE) on POSIX: its end read, and
// a line appended whole or not at all.
#pragma once

#include "platform/host.h"
#include "platform/posix/file_id.h"

#include <span>
#include <string_view>

namespace qm::platform {

// The last into.size() bytes of a regular file; a device or pipe has no end
// to read and gives none.
Result readHistoryEnd(std::string_view path, std::span<std::byte> into,
                      const PosixKnownFiles& known);

// One write with O_APPEND, after which a short or failed write (a full
// disk, a file-size limit) is cut off again with ftruncate to the length
// the file had; the break signals are held back meanwhile, so a break can
// come only before the write or after the file is whole again.
Result appendHistory(std::string_view path, std::span<const std::byte> bytes,
                     const PosixKnownFiles& known);

} // namespace qm::platform
