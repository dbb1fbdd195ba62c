// The system calls of the league: the small files a league keeps (keys,
// members, state, packets), the file boxes a mailer fills and empties, and
// the lock that keeps two merges apart. Each call only reaches the system
// and says what it answered: an empty text for success, else the system's
// own words; what to make of it is decided above.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace qm::platform {

// The first most + 1 bytes of a regular file at most, so that a file past
// a limit is told from one at it without reading all of it.
struct FileRead {
    std::optional<std::string> bytes; // none: not read, why says why
    std::string why;
    bool missing = false; // there is no file of that name
};
FileRead readUpTo(const std::string& path, std::size_t most);

// Makes path, which must not exist, readable and writable by its owner
// alone, with bytes in it, synced.
std::string createPrivate(const std::string& path, const std::string& bytes);

// Writes path whole: a new file beside it renamed over it.
std::string writeWhole(const std::string& path, const std::string& bytes);

// Whether dir is a directory this user may make files in.
std::string usableDirectory(const std::string& dir);

// The names of the regular files in dir, sorted bytewise.
std::vector<std::string> filesIn(const std::string& dir, std::string& why);

// Moves dir/name into dir/box/ (made when missing), never over a file
// there: a name taken gets ".1", ".2", ... after it.
std::string moveIntoBox(const std::string& dir, const std::string& name, const std::string& box);

// Takes an exclusive lock on path (made when missing), waiting for another
// holder; it is held until the process ends.
std::string lockForLife(const std::string& path);

} // namespace qm::platform
