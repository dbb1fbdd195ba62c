#include "platform/same_file.h"

#include "platform/page_names.h"

#include <optional>
#include <string>
#include <tuple>
#include <windows.h>

namespace qm::platform {

namespace {

// Opened for no access at all, a directory too: enough to ask which file it is.
std::optional<std::tuple<DWORD, DWORD, DWORD>> idOf(const std::string& name) {
    const HANDLE file =
        ::CreateFileA(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return std::nullopt;
    }
    BY_HANDLE_FILE_INFORMATION info = {};
    const bool known = ::GetFileInformationByHandle(file, &info) != 0;
    ::CloseHandle(file);
    if (!known) {
        return std::nullopt;
    }
    return std::tuple{info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

// GetFullPathName takes out ".", ".." and repeated separators by the
// spelling alone, as the system itself would.
std::string fullPath(const std::string& name) {
    const DWORD size = ::GetFullPathNameA(name.c_str(), 0, nullptr, nullptr);
    std::string full(size, '\0');
    const DWORD length = ::GetFullPathNameA(name.c_str(), size, full.data(), nullptr);
    if (size == 0 || length == 0 || length >= size) {
        return name;
    }
    full.resize(length);
    return full;
}

} // namespace

bool nameOneFile(std::string_view a, std::string_view b) {
    const std::string first(a), second(b);
    const auto firstId = idOf(first), secondId = idOf(second);
    if (firstId && secondId) {
        return *firstId == *secondId;
    }
    return sameIgnoringAsciiCase(fullPath(first), fullPath(second));
}

} // namespace qm::platform
