// Every exit status of the program, named once, and what a host tells of an
// operation beside its code. First the codes of a failed run: the DOS
// numbering the game's sysops know, which the failure message and the exit
// status give. Each host maps its own error numbers onto them (the
// documentation lists how).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace qm::platform::code {

inline constexpr std::uint8_t Success = 0;
inline constexpr std::uint8_t FileNotFound = 2;
inline constexpr std::uint8_t PathNotFound = 3;
inline constexpr std::uint8_t TooManyOpenFiles = 4;
inline constexpr std::uint8_t AccessDenied = 5;
inline constexpr std::uint8_t InvalidHandle = 6;
inline constexpr std::uint8_t InvalidAccess = 12;
// A transfer that came back short: a data file too short for a record, or a
// write the disk took only part of.
inline constexpr std::uint8_t ShortRead = 100;
inline constexpr std::uint8_t ShortWrite = 101;
// The DOS critical errors 0 to 12 are 150 plus their number.
inline constexpr std::uint8_t CriticalError = 150;
inline constexpr std::uint8_t WriteProtected = CriticalError + 0;
inline constexpr std::uint8_t DriveNotReady = CriticalError + 2;
inline constexpr std::uint8_t GeneralFailure = CriticalError + 12;
// A file or a list that never ends (a device in place of a file, or a file
// changed under the run) is a general failure, never a hang.
inline constexpr std::uint8_t PastLimit = GeneralFailure;
// Memory ran out (an allocation failed, or the address space was too small
// for the renderer's libraries): the runtime's heap overflow.
inline constexpr std::uint8_t OutOfMemory = 203;

// The program's other exit statuses: a wrong argument (refused before any
// file is opened), an answer that could not be written to standard output
// and a dry run that cannot tell whether the run would go through (what it
// would have to know only a change would show), as in <sysexits.h>, and a
// run ended by a break.
inline constexpr std::uint8_t Usage = 64;
inline constexpr std::uint8_t OutputFailed = 74;
inline constexpr std::uint8_t CannotTell = 75;
inline constexpr std::uint8_t Break = 255;

} // namespace qm::platform::code

namespace qm::platform {

// Why an operation failed, where a host can tell more than the code does:
// for the words, never for the status, which is the code's either way.
enum class Refusal : std::uint8_t {
    Unknown,
    InUse,       // access denied: another program holds the file without sharing it (Windows)
    IsDirectory, // access denied: the name is a directory's, where a file must be
    NoNewFile,   // path not found: the page's directory is there but takes no new file (/proc)
    Immutable,   // access denied: the file has the immutable attribute (chattr +i, POSIX)
    AppendOnly,  // access denied: the file has the append-only attribute (chattr +a, POSIX)
    DirectoryAppendOnly, // access denied: the directory of a file written whole is append-only
    NoReader,            // drive not ready: the page is a FIFO that no program reads
    Socket,              // drive not ready: the page is a socket, which is never opened as a file
    LinkToNothing,   // access denied: the history's name is a symbolic link that leads to no file
    PartOfLineLeft,  // a short write to the history could not be cut off again (append-only)
    LineStays,       // the history's sync failed once its whole line was in, and another run's line
                     // came after it: the line stays (POSIX)
    SeveralCases,    // file not found: not as spelt, but in several other cases (detail: which)
    ForeignReadLock, // access denied: a program other than qmrank read-locks the run lock's byte
    // Why a history is refused, where the run can tell (access denied):
    GameFile,             // one of the game's files or reports, or a name a run takes for one
    BlockDevice,          // a block device, which is never written
    ReadOnly,             // a file that the user may not write
    DirectoryNotWritable, // a missing file in a directory that the user may not write
};

// What a host said of an open beyond its code, for the words.
struct Said {
    // The names that differ only in case, for SeveralCases
    // ("Player.qm, player.qm").
    std::string detail;
    // The name the open found the file by on the disk, where it differs
    // from the one asked for ("player.qm" for "PLAYER.QM"), whether the
    // open succeeded or failed.
    std::string onDisk;
};

// code is one of the codes above (2 file not found, 5 access denied,
// ...); 0 means the operation succeeded. said is none for every record
// operation, so that those pass no text.
struct Result {
    std::uint8_t code = 0;
    std::size_t bytes = 0;
    Refusal refusal = Refusal::Unknown;
    std::shared_ptr<const Said> said = nullptr;

    std::string_view detail() const { return said ? std::string_view(said->detail) : ""; }
    std::string_view onDisk() const { return said ? std::string_view(said->onDisk) : ""; }
};

// result with what the host said, where it said anything.
inline Result told(Result result, std::string detail, std::string onDisk) {
    if (!detail.empty() || !onDisk.empty()) {
        result.said = std::make_shared<const Said>(Said{std::move(detail), std::move(onDisk)});
    }
    return result;
}

// What holds a game in use.
struct GameHolder {
    std::string words; // "PLAYER.QM is open for writing in process 4242 (dosemu.bin)"
    // This qmrank itself holds it, through a descriptor it was started with
    // (3>>PLAYER.QM): no wait sets it free.
    bool self = false;
    // A wait for it was asked (--wait, 0 too), and ran out: the run's to say.
    bool afterWait = false;
    // The process the words name, where they name one (0: none): a look
    // again asks it first, before the process table.
    std::int64_t process = 0;
    bool operator==(const GameHolder&) const = default;
};

} // namespace qm::platform
