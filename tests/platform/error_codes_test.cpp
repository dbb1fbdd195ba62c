// Every host error that the reference names maps to the code it promises there.
#include "platform/host.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif
#include <gtest/gtest.h>

namespace qm {
namespace {

struct Mapping {
    const char* name;
    int hostError;
    int code;
};

#ifdef _WIN32
const Mapping Mappings[] = {
    {"success", 0, 0},
    {"ERROR_FILE_NOT_FOUND", ERROR_FILE_NOT_FOUND, 2},
    {"ERROR_PATH_NOT_FOUND", ERROR_PATH_NOT_FOUND, 3},
    {"ERROR_TOO_MANY_OPEN_FILES", ERROR_TOO_MANY_OPEN_FILES, 4},
    {"ERROR_ACCESS_DENIED", ERROR_ACCESS_DENIED, 5},
    {"ERROR_INVALID_HANDLE", ERROR_INVALID_HANDLE, 6},
    {"ERROR_INVALID_ACCESS", ERROR_INVALID_ACCESS, 12},
    {"ERROR_INVALID_NAME", ERROR_INVALID_NAME, 3},
    {"ERROR_BAD_PATHNAME", ERROR_BAD_PATHNAME, 3},
    {"ERROR_FILENAME_EXCED_RANGE", ERROR_FILENAME_EXCED_RANGE, 3},
    {"ERROR_DIRECTORY", ERROR_DIRECTORY, 3},
    {"ERROR_SHARING_VIOLATION", ERROR_SHARING_VIOLATION, 5},
    {"ERROR_LOCK_VIOLATION", ERROR_LOCK_VIOLATION, 5},
    {"ERROR_HANDLE_DISK_FULL", ERROR_HANDLE_DISK_FULL, 101},
    {"ERROR_DISK_FULL", ERROR_DISK_FULL, 101},
    {"ERROR_WRITE_PROTECT", ERROR_WRITE_PROTECT, 150},
    {"ERROR_NOT_READY", ERROR_NOT_READY, 152},
    {"ERROR_GEN_FAILURE", ERROR_GEN_FAILURE, 162},
    {"ERROR_NOT_ENOUGH_MEMORY", ERROR_NOT_ENOUGH_MEMORY, 162},
};
#else
const Mapping Mappings[] = {
    {"success", 0, 0},       {"ENOENT", ENOENT, 2},
    {"ENOTDIR", ENOTDIR, 3}, {"ENAMETOOLONG", ENAMETOOLONG, 3},
    {"ELOOP", ELOOP, 3},     {"EMFILE", EMFILE, 4},
    {"ENFILE", ENFILE, 4},   {"EACCES", EACCES, 5},
    {"EPERM", EPERM, 5},     {"EISDIR", EISDIR, 5},
    {"ETXTBSY", ETXTBSY, 5}, {"EBADF", EBADF, 6},
    {"ENOSPC", ENOSPC, 101}, {"EDQUOT", EDQUOT, 101},
    {"EFBIG", EFBIG, 101},   {"EROFS", EROFS, 150},
    {"ENXIO", ENXIO, 152},   {"ENODEV", ENODEV, 152},
    {"EIO", EIO, 162},       {"EAGAIN", EAGAIN, 162},
    {"EINVAL", EINVAL, 162},
};
#endif

TEST(HostErrors, EachMapsToTheCodeReadmePromises) {
    for (const auto& m : Mappings) {
        EXPECT_EQ(platform::codeFromHostError(m.hostError), m.code) << m.name;
    }
}

} // namespace
} // namespace qm
