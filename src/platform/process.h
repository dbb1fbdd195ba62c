// Process-level services of the host: break handling and the two output
// streams the program entry writes to.
#pragma once

#include <string_view>

namespace qm::platform {

// Ignores a closed pipe and makes a break from the keyboard end the process
// at once with status 255, with no message and no clean-up.
void prepareProcess();

void writeStandardOutput(std::string_view text);
void writeStandardError(std::string_view text);

} // namespace qm::platform
