#include "platform/posix/dos_names.h"

#include "platform/page_names.h"

#include <algorithm>

namespace qm::platform {

NameMatch matchName(std::string_view name, const std::vector<std::string>& entries) {
    NameMatch match;
    for (const auto& entry : entries) {
        if (entry == name) {
            match.exact = true;
        } else if (sameIgnoringAsciiCase(entry, name)) {
            match.candidates.push_back(entry);
        }
    }
    std::sort(match.candidates.begin(), match.candidates.end());
    return match;
}

} // namespace qm::platform
