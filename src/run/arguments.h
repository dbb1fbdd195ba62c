// The program takes no arguments; it only answers --help and --version.
#pragma once

#include <span>
#include <string>

namespace qm {

// 64 and 74 as in <sysexits.h>: a wrong argument, an answer that could not
// be written.
enum ExitStatus { ExitSuccess = 0, ExitUsage = 64, ExitOutputFailed = 74 };

enum class Invocation { Run, Help, Version, Misuse };

Invocation readInvocation(std::span<const char* const> arguments);

std::string usageText();
std::string versionText();
std::string misuseText();

} // namespace qm
