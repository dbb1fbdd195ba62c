#include "platform/same_file.h"

#include "platform/page_names.h"
#include "platform/posix/file_id.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace qm::platform {

bool nameOneFile(std::string_view a, std::string_view b) {
    struct stat first {
    }, second{};
    if (::stat(std::string(a).c_str(), &first) == 0 &&
        ::stat(std::string(b).c_str(), &second) == 0) {
        return idOf(first) == idOf(second);
    }
    // A name not made yet is known by the directory it would be made in,
    // whatever path leads there, and its own name in it.
    if (::stat(directoryOf(a).c_str(), &first) == 0 &&
        ::stat(directoryOf(b).c_str(), &second) == 0) {
        return idOf(first) == idOf(second) && finalName(a) == finalName(b);
    }
    const std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
    const std::string here = cwd ? cwd.get() : "/";
    return normalForm(here, a) == normalForm(here, b);
}

} // namespace qm::platform
