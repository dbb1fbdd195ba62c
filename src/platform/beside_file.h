// The one way a file beside the game is written whole (a page, the picture,
// any output to come), on every system: the bytes go to a new file in the
// target's directory, which is synced and renamed over the target, so that
// a reader sees the old file or the new one, never a part, and a failure
// leaves the target as it was. The steps and their order are decided here;
// a system only makes each step's call and says what it answered.
//
// The states of one write, from Unmade:
//
//   Unmade --made--> Open --written, kept, synced--> Closed --renamed--> Done
//     |               |                               |
//     | name taken:   +---------- any failure --------+--> Removed
//     +- a new name
//
//   Unmade   no file of the write's own yet; a name already taken is passed
//            over for another, a set number of times.
//   Open     the new file is made under a name of its own in the target's
//            directory, exclusively (never an existing file, never through
//            a link), and open; its bytes go in, it takes the owner, group,
//            mode or attributes the target had, and is synced.
//   Closed   it is whole on the disk, and closed.
//   Done     it has been renamed over the target: the write succeeded.
//   Removed  a step failed: the new file is closed and removed again, and
//            the first failure is the write's.
//
// A break is held off by the host from Unmade to Done or Removed, so that
// it never leaves the new file behind.
#pragma once

#include "platform/host.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qm::platform {

// The system calls of one write beside a target, each answering as the
// system did (the code, and the refusal where the system can tell more).
class BesideCalls {
  public:
    virtual ~BesideCalls() = default;
    enum class Made { Made, NameTaken, Failed };
    // Makes name in the target's directory exclusively and opens it for
    // writing; failure says why it was not made.
    virtual Made make(const std::string& name, Result& failure) = 0;
    virtual Result write(std::span<const std::byte> bytes) = 0;
    // Gives the new file what the target had (owner, group and mode, or
    // attributes), as far as this user may.
    virtual Result keep() = 0;
    virtual Result sync() = 0;
    virtual Result close() = 0;
    // Renames the closed new file over the target.
    virtual Result renameOver() = 0;
    // Removes the new file; no failure comes of it.
    virtual void remove() = 0;
};

// A name for the new file, of one length whatever the target's, so that a
// target named up to the longest name the directory takes can be written;
// hidden where a leading dot hides.
std::string besideName(std::uint64_t random);
// Whether name is one besideName gives.
bool isBesideName(std::string_view name);

// Writes bytes through calls as the states above say; bytes: all of them,
// or a failure.
Result writeBeside(BesideCalls& calls, std::span<const std::byte> bytes);

} // namespace qm::platform
