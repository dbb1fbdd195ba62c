// The files a write beside its target leaves when the process is killed
// outright between making and renaming it: hidden, named as only a write
// beside names them, and past any write's time, so that no write at work
// is ever taken for one.
#pragma once

#include <string>
#include <vector>

namespace qm::league {

// A write beside its target takes milliseconds; one an hour old is no
// write at work.
inline constexpr long long StaleWriteSeconds = 3600;

// Removes the stale files of writes beside in dir: the lines for standard
// error of those that could not be removed.
std::vector<std::string> removeStaleWrites(const std::string& dir);

} // namespace qm::league
