// The program takes no arguments; it only answers --help and --version.
#pragma once

#include <span>
#include <string>

namespace qm {

enum ExitStatus { ExitSuccess = 0, ExitUsage = 64 };

enum class Invocation { Run, Help, Version, Misuse };

Invocation readInvocation(std::span<const char* const> arguments);

std::string usageText();
std::string versionText();
std::string misuseText();

} // namespace qm
