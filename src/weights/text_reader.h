// Reading a text file line by line with the rules of the DOS text files the
// game keeps: a line ends at CR, only its first 160 characters count, and the
// byte 26 marks the end of the file.
#pragma once

#include "failure/failure.h"
#include "platform/host.h"

#include <array>
#include <cstddef>
#include <string>

namespace qm {

// The most of a text file that is read: a device that never ends (or never
// gives a CR) in place of the file ends the run instead of the reading.
inline constexpr std::size_t TextFileLimit = std::size_t{16} * 1024 * 1024;

// An open text file read through a buffer, so that reading byte by byte does
// not cost a system call per byte.
struct TextFile {
    platform::Handle handle = -1;
    std::array<std::byte, 4096> buffer{};
    std::size_t position = 0;
    std::size_t filled = 0;
    bool atEnd = false;
    std::size_t readSoFar = 0; // bytes taken from the file, at most TextFileLimit
    std::string onDisk;        // the file's name on the disk, where the open found another case
};

// The next line's text (0 to 160 characters). Afterwards the file stands
// behind the line end, or in front of an end-of-file mark. Past the end every
// line is empty. A failed read, or reading past TextFileLimit, ends the run,
// reported at site.
std::string readTextLine(TextFile& file, Site site);

} // namespace qm
