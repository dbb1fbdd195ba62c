// Walking a path name by name as the system would, to learn where it first
// meets a name that does not exist yet.
#pragma once

#include "platform/posix/file_id.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::platform {

// A name missing from an existing directory, met on the way along a path.
struct MissingName {
    FileId directory;
    std::string name;
    bool more = false; // the path goes on past it, so it must be a directory
    friend bool operator==(const MissingName&, const MissingName&) = default;
};

// The first missing name on path (relative to the current directory),
// following its links as an open would; nothing when the whole path exists
// or the walk fails otherwise (a file on the way, a loop, no search right).
std::optional<MissingName> firstMissing(std::string_view path);

// Reports a dry run foresaw but did not make, where the real run would make
// them: the dry run takes each for the report file the real run would find.
using ForeseenNames = std::vector<MissingName>;

} // namespace qm::platform
