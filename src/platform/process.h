// Process-level services of the host: break handling, the standard streams
// and the two output streams the program entry writes to.
#pragma once

#include "platform/codes.h"

#include <cstdint>
#include <string_view>

namespace qm::platform {

// The exit status of a run ended by a break (Ctrl-C, Ctrl-Break, SIGTERM,
// SIGHUP, SIGQUIT): the operation in progress completes, nothing follows.
inline constexpr int BreakStatus = code::Break;

// Makes a break end the process with BreakStatus, with no message and no
// clean-up; ignores a closed pipe and a file-size limit (the write then
// fails instead); makes sure no game file can be opened as a standard
// stream. Called before anything else. Returns 0, or the code of the
// failure that left a standard stream unsafe.
std::uint8_t prepareProcess();

// Each returns whether the whole text was written.
bool writeStandardOutput(std::string_view text);
bool writeStandardError(std::string_view text);

// Text in UTF-8 (the views' names): the bytes themselves into a file or a
// pipe; on a Windows console, whose code page is not UTF-8, the characters
// through the console's wide interface.
bool writeStandardOutputText(std::string_view utf8);

} // namespace qm::platform
