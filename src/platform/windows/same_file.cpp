#include "platform/same_file.h"

#include "platform/page_names.h"
#include "platform/windows/full_path.h"
#include "platform/windows/wide_text.h"

#include <optional>
#include <string>
#include <tuple>
#include <windows.h>

namespace qm::platform {

namespace {

// Opened for no access at all, a directory too: enough to ask which file it is.
std::optional<std::tuple<DWORD, DWORD, DWORD>> idOf(const std::wstring& name) {
    const HANDLE file =
        ::CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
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

// The directory a name is in, as spelt: "." for a name alone, the drive's
// current directory for "C:name".
std::string directoryPart(std::string_view name) {
    const std::size_t start = nameStart(name, PathStyle::Windows);
    if (start == 0) {
        return ".";
    }
    return start == 2 && name[1] == ':' ? std::string(name.substr(0, 2)) + "."
                                        : std::string(name.substr(0, start));
}

} // namespace

bool nameOneFile(std::string_view a, std::string_view b) {
    const std::wstring first = wideFromUtf8(a), second = wideFromUtf8(b);
    const auto firstId = idOf(first), secondId = idOf(second);
    if (firstId && secondId) {
        return *firstId == *secondId;
    }
    // A name not made yet is known by the directory it would be made in,
    // whatever path leads there, and its own name in it.
    const auto firstDirectory = idOf(wideFromUtf8(directoryPart(a))),
               secondDirectory = idOf(wideFromUtf8(directoryPart(b)));
    if (firstDirectory && secondDirectory) {
        return *firstDirectory == *secondDirectory &&
               sameWindowsName(a.substr(nameStart(a, PathStyle::Windows)),
                               b.substr(nameStart(b, PathStyle::Windows)));
    }
    return sameIgnoringAsciiCase(utf8FromWide(fullPathOf(first).value_or(first)),
                                 utf8FromWide(fullPathOf(second).value_or(second)));
}

} // namespace qm::platform
