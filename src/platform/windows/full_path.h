// The full path of a name as Windows makes it: GetFullPathName takes out
// ".", ".." and repeated separators by the spelling alone, as the system
// itself would.
#pragma once

#include <optional>
#include <string>
#include <windows.h>

namespace qm::platform {

// Nothing when the name has no full path.
inline std::optional<std::wstring> fullPathOf(const std::wstring& name) {
    const DWORD size = ::GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
    std::wstring full(size, L'\0');
    const DWORD length = ::GetFullPathNameW(name.c_str(), size, full.data(), nullptr);
    if (size == 0 || length == 0 || length >= size) {
        return std::nullopt;
    }
    full.resize(length);
    return full;
}

} // namespace qm::platform
