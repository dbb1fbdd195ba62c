// Whether two names given on the command line are one file, asked of the
// system without opening either.
#pragma once

#include <string_view>

namespace qm::platform {

// By identity (device and inode, or volume and file index) where both
// exist; else by the identity of the directories they are in and their
// final names (on Windows as sameWindowsName has them) where both
// directories exist;
// else by their absolute forms with ".", ".." and repeated separators taken
// out.
bool nameOneFile(std::string_view a, std::string_view b);

} // namespace qm::platform
