// The system calls of the league: the small files a league keeps (keys,
// members, state, packets), the file boxes a mailer fills and empties, and
// the lock that keeps two merges apart. Each call only reaches the system
// and says what it answered: an empty text for success, else the system's
// own words; what to make of it is decided above.
#pragma once

#include "platform/codes.h"

#include <cstddef>
#include <cstdint>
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

// The words for a code a host gave without words of its own.
inline std::string wordsOfCode(std::uint8_t code) {
    switch (code) {
    case code::FileNotFound:
        return "no such file";
    case code::PathNotFound:
        return "no such directory";
    case code::TooManyOpenFiles:
        return "too many open files";
    case code::AccessDenied:
        return "access denied (a directory or a file this user may not write)";
    case code::ShortWrite:
        return "the disk is full";
    case code::WriteProtected:
        return "the file system is read-only";
    default:
        return "error " + std::to_string(code);
    }
}

// Whether dir is a directory this user may make files in.
std::string usableDirectory(const std::string& dir);

// Makes dir when it is missing (its parent must exist).
std::string makeDirectory(const std::string& dir);

// Whether a secret key file is its owner's alone: owned by this user and
// neither readable nor writable by any other (POSIX; on Windows the file
// takes its directory's access list, as every file the user makes).
std::string privateToUser(const std::string& path);

// A name in a directory and whether it is a regular file (not a link, a
// directory, a FIFO or a device).
struct Entry {
    std::string name;
    bool regular = true;
    std::int64_t age = 0; // seconds since it was last changed
    bool operator==(const Entry&) const = default;
};
// Every name in dir but "." and "..", sorted bytewise.
std::vector<Entry> filesIn(const std::string& dir, std::string& why);

// Moves dir/name into dir/box/ (made when missing), never over a file
// there: a name taken gets ".1", ".2", ... after it.
std::string moveIntoBox(const std::string& dir, const std::string& name, const std::string& box);

// Removes the file path (never a directory).
std::string removeFile(const std::string& path);

// Takes an exclusive lock on path (made when missing), waiting for another
// holder; it is held until the process ends.
std::string lockForLife(const std::string& path);

} // namespace qm::platform
