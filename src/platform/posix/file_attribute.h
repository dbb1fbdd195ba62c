// The append-only and immutable attributes of a file (chattr +a, +i): they
// refuse every open for writing without O_APPEND, and a rename over the
// file, even to root and whatever the file's mode says.
#pragma once

#include "platform/host.h"
#include "platform/posix/file_id.h"

#include <utility>
#include <vector>

namespace qm::platform {

// The attribute of the file open on fd that refuses writing it, if any
// (Immutable before AppendOnly); Unknown where the file system keeps none.
Refusal attributeRefusal(int fd);

// The same for the regular file name in directory (AT_FDCWD for the current
// one), which is opened for reading only to ask; Unknown for any other kind
// of file, which is never opened here.
Refusal attributeRefusalAt(int directory, const char* name);

// Whether the directory open on directory (for no access, as O_PATH) has
// the append-only attribute, which lets files be made in it but never
// renamed over or removed; it is opened again for reading only to ask.
bool appendOnlyDirectory(int directory);

// appendOnlyDirectory asked once a run for each directory, by its identity:
// a page is looked at before the game changes and again as it is written.
class AppendOnlyDirectories {
  public:
    bool of(int directory);

  private:
    std::vector<std::pair<FileId, bool>> seen_;
};

} // namespace qm::platform
