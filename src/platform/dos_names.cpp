#include "platform/dos_names.h"

#include "platform/known_files.h"
#include "platform/page_names.h"

#include <algorithm>

namespace qm::platform {

std::optional<std::string_view> gameFileNamed(std::string_view name) {
    for (const auto game : GameFileNames) {
        if (sameIgnoringAsciiCase(name, game)) {
            return game;
        }
    }
    return std::nullopt;
}

bool isGameDataName(std::string_view name) {
    const auto game = gameFileNamed(name);
    return game && *game != AnsiReportName && *game != TextReportName;
}

FoundName findName(std::string_view name, const std::vector<std::string>& entries) {
    FoundName found;
    std::vector<std::string> others;
    for (const auto& entry : entries) {
        if (entry == name) {
            found.entry = entry;
        } else if (sameIgnoringAsciiCase(entry, name)) {
            others.push_back(entry);
        }
    }
    if (found.entry) {
        return found;
    }
    std::sort(others.begin(), others.end());
    if (others.size() == 1) {
        found.entry = others.front();
    } else if (others.size() > 1) {
        found.several = std::move(others);
    }
    return found;
}

std::string severalNames(const std::vector<std::string>& several) {
    std::string names;
    for (const auto& name : several) {
        names += (names.empty() ? "" : ", ") + name;
    }
    return names;
}

} // namespace qm::platform
