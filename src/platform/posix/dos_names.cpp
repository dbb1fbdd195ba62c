#include "platform/posix/dos_names.h"

#include <algorithm>

namespace qm::platform {

namespace {

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return asciiLower(x) == asciiLower(y);
           });
}

} // namespace

NameMatch matchName(std::string_view name, const std::vector<std::string>& entries) {
    NameMatch match;
    for (const auto& entry : entries) {
        if (entry == name) {
            match.exact = true;
        } else if (sameIgnoringCase(entry, name)) {
            match.candidates.push_back(entry);
        }
    }
    std::sort(match.candidates.begin(), match.candidates.end());
    return match;
}

} // namespace qm::platform
