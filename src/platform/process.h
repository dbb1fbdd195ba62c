// Process-level services of the host: break handling, a pause, the standard
// streams and the two output streams the program entry writes to.
#pragma once

#include "platform/codes.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm::platform {

// The exit status of a run ended by a break (Ctrl-C, Ctrl-Break, SIGTERM,
// SIGHUP, SIGQUIT): the operation in progress completes, nothing follows
// but the words for a run that had completed (setCompletedRunWords).
inline constexpr int BreakStatus = code::Break;

// The words a break says on standard error before it ends the process,
// once the host has told the process that the run's last write is in
// (runCompleted: the history's line appended), so that a sysop whose run
// ended on a break then does not run it again. Set before the run; none
// by default.
void setCompletedRunWords(std::string words);
void runCompleted();

// Bytes of a file as the run found them, which a break writes back before
// it ends the process (a run with --movement and without --history, whose
// next run counts its movement from the values in PLAYER.QM, so that a
// run ended before its pages are in leaves the values of the board the
// pages show). keepForBreak adds one stretch at offset of the file open on
// the system's handle (a descriptor, a Windows HANDLE), up to MostKept
// bytes in all (more is not kept); forgetForBreak lets them all go.
inline constexpr std::size_t MostKept = 81 * 202;
void keepForBreak(std::intptr_t systemHandle, std::int64_t offset,
                  std::span<const std::byte> bytes);
void forgetForBreak();

// The words a break says on standard error while the run waits for a game
// in use, so that the line that it waits is not the last word; empty (the
// default) for none. Set as the wait starts, and emptied as it ends.
void setBrokenWaitWords(std::string words);

// What memory that ran out says where no run caught it (a failed
// allocation in the program entry, or in a library's own start as the
// renderer loads): the failure message for standard output and the lines
// for standard error, made beforehand, as no memory is left to make them,
// and the status to end with (a dry run cannot tell: 75).
void setOutOfMemoryWords(std::string message, std::string lines,
                         std::uint8_t status = code::OutOfMemory);
// Writes those words and ends the process with that status (203),
// once no operation that is held whole against a break is under way.
[[noreturn]] void endOutOfMemory();

// Makes a break end the process with BreakStatus, with no message and no
// clean-up; ignores a closed pipe and a file-size limit (the write then
// fails instead); makes a failed allocation that nothing catches end the
// process with endOutOfMemory, never abort; makes sure no game file can be opened as a standard
// stream. Called before anything else. Returns 0, or the code of the
// failure that left a standard stream unsafe.
std::uint8_t prepareProcess();

// Waits time doing nothing (between looks at a game in use); a break
// meanwhile ends the process as anywhere.
void pauseFor(std::chrono::milliseconds time);

// The program's arguments, its own name first, as UTF-8. On Windows they
// are read from the wide command line, so that a name outside the ANSI code
// page arrives whole; elsewhere they are argv as given.
std::vector<std::string> commandArguments(int argc, char** argv);

// Each returns whether the whole text was written. writeStandardOutput
// gives standard output bytes as they are (a report's CP437 bytes among
// them). writeStandardOutputText and writeStandardError take UTF-8 text
// (the views' names, a name typed in a message): the bytes themselves into
// a file or a pipe; on a Windows console, whose code page is not UTF-8, the
// characters through the console's wide interface.
bool writeStandardOutput(std::string_view text);
bool writeStandardOutputText(std::string_view utf8);
bool writeStandardError(std::string_view text);

// What standard output is, for the character set text goes to it in.
struct OutputKind {
    bool terminal = false; // a terminal (on Windows a console)
    bool console = false;  // a Windows console, which writeStandardOutputText gives characters
    std::string locale;    // the locale of the character set: LC_ALL, else LC_CTYPE, else LANG
};
OutputKind standardOutputKind();

} // namespace qm::platform
