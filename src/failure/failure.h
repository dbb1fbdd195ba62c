// The one failure policy: the first failed file operation ends the run with a
// code and the location of the check that saw it. The failure carries all
// that its words need, from the host's answer, so nothing is asked again
// once the run has stopped.
#pragma once

#include "platform/codes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm {

// Where a file operation's result was tested: the subsystem (1 run control,
// 2 game data files, 3 weights file, 4 ranking, 5 report) and the number of
// the step within it. Every site is numbered in failure/sites.h and worded
// in the site table.
struct Site {
    std::uint16_t subsystem = 0;
    std::uint16_t step = 0;

    friend bool operator==(const Site&, const Site&) = default;
};

// Where a record read that came back short read, and how many bytes it got.
struct ShortRecordRead {
    std::int64_t offset = 0;
    std::size_t bytes = 0;
    std::optional<std::int64_t> fileSize = std::nullopt; // as the host tells it
};

// What was wrong with a file's last line, where it was refused for its
// form rather than by an operation (the history's), for the words only.
enum class LineFault : std::uint8_t {
    None,
    NoLineEnd, // the file does not end with a line end
    Blank,     // the last line is empty, or spaces only
    Foreign,   // the last line is not one this program writes
};

// Carries a failure from deep inside a stage up to runQmrank, which alone
// catches it and turns it into the outcome's message and status. Unwinding
// does no file operation: nothing is flushed, closed or removed on the way.
struct RunFailure {
    std::uint8_t code = 0;
    Site site;
    // After a short record read: where it read and how many bytes it got,
    // which tells how long the file is.
    std::optional<ShortRecordRead> shortRead = std::nullopt;
    LineFault lineFault = LineFault::None;
    // Why the host refused the operation, and what it said beyond that.
    platform::Refusal refusal = platform::Refusal::Unknown;
    std::string detail = {};
    // The site's file as it is named on the disk, where that differs from
    // the name the program asks for ("player.qm" for "PLAYER.QM").
    std::string onDisk = {};
    // What holds a game in use, for a run refused for it.
    platform::GameHolder holder = {};
};

// onDisk: the name of the site's file on the disk, where it differs.
[[noreturn]] void failRun(std::uint8_t code, Site site, std::string_view onDisk = {});
// A last line refused for its form: a general failure (code 162).
[[noreturn]] void failLine(Site site, LineFault fault);
// A record read that got fewer bytes than a record: code 100.
[[noreturn]] void failShortRead(Site site, ShortRecordRead read, std::string_view onDisk = {});
// A game in use: access denied (code 5), with what holds it.
[[noreturn]] void failInUse(Site site, platform::GameHolder holder);
// A failed operation, with all the host said of it; onDisk names the file
// where the result does not (an operation on a file opened before).
[[noreturn]] void failOperation(const platform::Result& result, Site site, std::string_view onDisk);

// Ends the run when an operation failed; otherwise returns.
inline void checkOperation(const platform::Result& result, Site site,
                           std::string_view onDisk = {}) {
    if (result.code != 0) {
        failOperation(result, site, onDisk);
    }
}

// "SSSS:OOOO" in upper-case hexadecimal.
std::string locationText(Site site);

// "Runtime error 002 at 0001:0003." followed by CR LF.
std::string failureMessage(const RunFailure& failure);

} // namespace qm
