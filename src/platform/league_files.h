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

// Writes path whole through the host's one writer beside a target: a new
// file beside it renamed over it, with the mode the target had.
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

// Who owns a file and who may reach it, as the system said.
struct Ownership {
    std::uint32_t owner = 0; // the file's user id
    std::uint32_t user = 0;  // this process's effective user id
    std::uint32_t mode = 0;  // the permission bits, 07777
};
struct OwnershipRead {
    std::optional<Ownership> facts; // none: the system keeps no such bits
    std::string why;                // not read: the system's words
};
// POSIX; on Windows the file takes its directory's access list, as every
// file the user makes, and there are no facts to judge.
OwnershipRead ownershipOf(const std::string& path);

// The words for a secret key that is not its owner's alone (owned by
// another user, or readable or writable by any other); empty when it is.
std::string wordsOfOwnership(const Ownership& facts);

// Whether a secret key file is its owner's alone: empty, or why not.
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
