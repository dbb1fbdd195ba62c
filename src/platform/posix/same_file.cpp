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
    const std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
    const std::string here = cwd ? cwd.get() : "/";
    return normalForm(here, a) == normalForm(here, b);
}

} // namespace qm::platform
