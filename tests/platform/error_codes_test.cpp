// Every host error that the documentation names maps to the code it promises
// there. The promise is read from the documentation's own words, such as
// "`ENOTDIR`, `ELOOP` 3; ... `EIO` and every other error 162".
#include "documents.h"
#include "platform/host.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <regex>

namespace qm {
namespace {

// The host's numbers of the errors a mapping may name.
#ifdef _WIN32
const char Marker[] = "Windows error codes";
#define QM_ERROR(name)                                                                             \
    { #name, name }
const std::map<std::string, int> HostErrors = {
    QM_ERROR(ERROR_FILE_NOT_FOUND),       QM_ERROR(ERROR_PATH_NOT_FOUND),
    QM_ERROR(ERROR_TOO_MANY_OPEN_FILES),  QM_ERROR(ERROR_ACCESS_DENIED),
    QM_ERROR(ERROR_INVALID_HANDLE),       QM_ERROR(ERROR_INVALID_ACCESS),
    QM_ERROR(ERROR_INVALID_NAME),         QM_ERROR(ERROR_BAD_PATHNAME),
    QM_ERROR(ERROR_FILENAME_EXCED_RANGE), QM_ERROR(ERROR_DIRECTORY),
    QM_ERROR(ERROR_SHARING_VIOLATION),    QM_ERROR(ERROR_LOCK_VIOLATION),
    QM_ERROR(ERROR_HANDLE_DISK_FULL),     QM_ERROR(ERROR_DISK_FULL),
    QM_ERROR(ERROR_WRITE_PROTECT),        QM_ERROR(ERROR_NOT_READY),
    QM_ERROR(ERROR_GEN_FAILURE)};
// Errors that no mapping names, for "every other error".
const int Unnamed[] = {ERROR_NOT_ENOUGH_MEMORY, ERROR_INVALID_PARAMETER, ERROR_BROKEN_PIPE};
#else
const char Marker[] = "POSIX error codes";
#define QM_ERROR(name)                                                                             \
    { #name, name }
const std::map<std::string, int> HostErrors = {
    QM_ERROR(ENOENT), QM_ERROR(ENOTDIR), QM_ERROR(ENAMETOOLONG), QM_ERROR(ELOOP),
    QM_ERROR(EMFILE), QM_ERROR(ENFILE),  QM_ERROR(EACCES),       QM_ERROR(EPERM),
    QM_ERROR(EISDIR), QM_ERROR(ETXTBSY), QM_ERROR(EBADF),        QM_ERROR(ENOSPC),
    QM_ERROR(EDQUOT), QM_ERROR(EFBIG),   QM_ERROR(EROFS),        QM_ERROR(ENXIO),
    QM_ERROR(ENODEV), QM_ERROR(EIO)};
const int Unnamed[] = {EAGAIN, EINVAL, EPIPE};
#endif
#undef QM_ERROR

struct Promise {
    std::map<int, int> codes; // host error: code
    std::optional<int> others;
};

// Reads the clauses after "so:", each ending in ';': backquoted names and
// the code after them; "N, N and N stay as they are"; "the device errors A
// to B give C to D"; "every other error N".
Promise promiseIn(const std::string& text) {
    Promise promise;
    const std::size_t start = text.find("so:");
    EXPECT_NE(start, std::string::npos) << text;
    const std::string words = text.substr(start == std::string::npos ? 0 : start + 3);
    const std::regex clauseEnd(";|\\.\\s*$");
    for (std::sregex_token_iterator clause(words.begin(), words.end(), clauseEnd, -1), end;
         clause != end; ++clause) {
        const std::string c = *clause;
        std::smatch range;
        if (std::regex_search(c, range,
                              std::regex("errors (\\d+) to (\\d+) give (\\d+) to (\\d+)"))) {
            const int from = std::stoi(range[1]), to = std::stoi(range[2]);
            const int first = std::stoi(range[3]);
            EXPECT_EQ(std::stoi(range[4]) - first, to - from) << c;
            for (int e = from; e <= to; ++e) {
                promise.codes[e] = first + e - from;
            }
        }
        if (c.find("stay as they are") != std::string::npos) {
            const std::regex number("\\d+");
            for (std::sregex_iterator n(c.begin(), c.end(), number), none; n != none; ++n) {
                promise.codes[std::stoi(n->str())] = std::stoi(n->str());
            }
            continue;
        }
        std::vector<std::string> pending;
        bool others = false;
        const std::regex token("`(\\w+)`|every other error|(\\d+)");
        for (std::sregex_iterator t(c.begin(), c.end(), token), none; t != none; ++t) {
            if ((*t)[1].matched) {
                const auto known = HostErrors.find((*t)[1]);
                EXPECT_NE(known, HostErrors.end()) << (*t)[1] << ": unknown to this test";
                pending.push_back((*t)[1]);
            } else if ((*t)[2].matched) {
                for (const auto& name : pending) {
                    if (HostErrors.contains(name)) {
                        promise.codes[HostErrors.at(name)] = std::stoi((*t)[2]);
                    }
                }
                if (others) {
                    promise.others = std::stoi((*t)[2]);
                }
                pending.clear();
                others = false;
            } else {
                others = true;
            }
        }
        EXPECT_TRUE(pending.empty()) << "no code after the names in: " << c;
    }
    return promise;
}

TEST(HostErrors, EachMapsToTheCodeTheDocumentationPromises) {
    const auto parts = test::markedParts(Marker);
    ASSERT_EQ(parts.size(), 1u) << "the documentation gives the " << Marker << " once";
    const Promise promise = promiseIn(parts.front().text);
    EXPECT_GE(promise.codes.size(), 10u) << parts.front().text;
    for (const auto& [hostError, code] : promise.codes) {
        EXPECT_EQ(platform::codeFromHostError(hostError), code) << "host error " << hostError;
    }
    ASSERT_TRUE(promise.others.has_value()) << "what every other error gives";
    for (const int hostError : Unnamed) {
        EXPECT_EQ(platform::codeFromHostError(hostError), *promise.others)
            << "host error " << hostError;
    }
    EXPECT_EQ(platform::codeFromHostError(0), 0) << "success";
}

} // namespace
} // namespace qm
