#include "platform/site_files.h"

#include "platform/beside_file.h"
#include "platform/host.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include "platform/windows/wide_text.h"

#include <windows.h>
#else
#include "platform/posix/write_all.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace qm::platform {

namespace {

namespace fs = std::filesystem;

// Names travel in UTF-8; Windows wants them in UTF-16.
fs::path pathOf(const std::string& name) {
#ifdef _WIN32
    return fs::path(wideFromUtf8(name));
#else
    return fs::path(name);
#endif
}

Result failed(std::uint8_t code) {
    Result result;
    result.code = code;
    return result;
}

std::uint8_t codeOf(const std::error_code& error) {
#ifdef _WIN32
    if (error.category() == std::system_category()) {
        return codeFromHostError(error.value());
    }
    if (error == std::errc::no_such_file_or_directory) {
        return code::FileNotFound;
    }
    if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted) {
        return code::AccessDenied;
    }
    if (error == std::errc::no_space_on_device) {
        return code::ShortWrite;
    }
    return code::GeneralFailure;
#else
    return codeFromHostError(error.value());
#endif
}

FileKind kindOf(const fs::file_status& status) {
    switch (status.type()) {
    case fs::file_type::not_found:
    case fs::file_type::none:
        return FileKind::None;
    case fs::file_type::regular:
        return FileKind::Regular;
    case fs::file_type::directory:
        return FileKind::Directory;
    case fs::file_type::block:
        return FileKind::BlockDevice;
    default:
        return FileKind::Other;
    }
}

// Whether path, made whole through its links as far as it exists, is dir
// or lies inside it.
bool within(const fs::path& dir, const fs::path& path) {
    std::error_code error;
    const fs::path whole = fs::weakly_canonical(fs::absolute(path, error), error);
    if (dir.empty() || whole.empty()) {
        return false;
    }
    auto a = dir.begin(), b = whole.begin();
    while (a != dir.end() && b != whole.end() && *a == *b) {
        ++a, ++b;
    }
    return a == dir.end();
}

class SystemSiteCalls final : public SiteCalls {
  public:
    SiteFacts look(const std::string& dir, std::span<const std::string> others) override {
        SiteFacts facts;
        std::error_code error;
        const fs::path path = pathOf(dir);
        facts.reached = kindOf(fs::status(path, error));
        if (facts.reached != FileKind::Directory) {
            return facts;
        }
        const fs::path site = fs::canonical(path, error);
        facts.holdsGame = within(site, fs::current_path(error));
        for (const auto& other : others) {
            facts.otherInside =
                facts.otherInside || (!other.empty() && within(site, pathOf(other)));
        }
        for (fs::directory_iterator entry(path, error), end; !error && entry != end;
             entry.increment(error)) {
#ifdef _WIN32
            const std::string name = utf8FromWide(entry->path().filename().wstring());
#else
            const std::string name = entry->path().filename().string();
#endif
            facts.gameFileInside = facts.gameFileInside || isGameFileName(name);
        }
        return facts;
    }

    Result readLines(const std::string& path, std::string_view,
                     const std::function<void(std::string_view)>& line) override {
        std::error_code error;
        const auto kind = kindOf(fs::status(pathOf(path), error));
        if (kind == FileKind::None) {
            return failed(code::FileNotFound);
        }
        if (kind != FileKind::Regular) {
            // A device or a FIFO cannot be read back from its start.
            return failed(code::AccessDenied);
        }
        std::ifstream in(pathOf(path), std::ios::binary);
        if (!in) {
            return failed(code::AccessDenied);
        }
        std::string pending;
        std::vector<char> chunk(1 << 16);
        while (in) {
            in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            const std::string_view got(chunk.data(), static_cast<std::size_t>(in.gcount()));
            std::size_t from = 0;
            for (std::size_t end; (end = got.find('\n', from)) != std::string_view::npos;
                 from = end + 1) {
                if (pending.empty()) {
                    line(got.substr(from, end - from));
                } else {
                    pending.append(got.substr(from, end - from));
                    line(pending);
                    pending.clear();
                }
            }
            pending.append(got.substr(from));
        }
        if (in.bad()) {
            return failed(code::GeneralFailure);
        }
        if (!pending.empty()) {
            line(pending);
        }
        return {};
    }

    Result readFile(const std::string& path, std::string& bytes) override {
        std::error_code error;
        const auto kind = kindOf(fs::status(pathOf(path), error));
        if (kind == FileKind::None) {
            return failed(code::FileNotFound);
        }
        if (kind != FileKind::Regular) {
            return failed(code::AccessDenied);
        }
        std::ifstream in(pathOf(path), std::ios::binary);
        bytes.clear();
        std::vector<char> chunk(1 << 16);
        while (in) {
            in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            bytes.append(chunk.data(), static_cast<std::size_t>(in.gcount()));
        }
        return in.bad() || !in.eof() ? failed(code::GeneralFailure) : Result{};
    }

    Result makeDirectory(const std::string& path) override {
        std::error_code error;
        if (!fs::create_directory(pathOf(path), error)) {
            return failed(error ? codeOf(error) : code::AccessDenied);
        }
        return {};
    }

    Result writeFile(const std::string& path, std::string_view bytes) override {
#ifdef _WIN32
        const HANDLE file = CreateFileW(wideFromUtf8(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                        CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            return failed(codeFromHostError(static_cast<int>(GetLastError())));
        }
        DWORD written = 0;
        const bool ok =
            WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
            written == bytes.size() && FlushFileBuffers(file);
        const auto lastError = static_cast<int>(GetLastError());
        CloseHandle(file);
        return ok ? Result{} : failed(codeFromHostError(lastError));
#else
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            return failed(codeFromHostError(errno));
        }
        int fault = writeAll(fd, bytes.data(), bytes.size());
        if (fault == 0 && ::fsync(fd) != 0) {
            fault = errno;
        }
        if (::close(fd) != 0 && fault == 0) {
            fault = errno;
        }
        return fault == 0 ? Result{} : failed(codeFromHostError(fault));
#endif
    }

    Result keepFile(const std::string& from, const std::string& to) override {
        std::error_code error;
        fs::create_hard_link(pathOf(from), pathOf(to), error);
        if (!error) {
            return {};
        }
        // A file system without links gets a copy with the old time stamp.
        fs::copy_file(pathOf(from), pathOf(to), error);
        if (!error) {
            fs::last_write_time(pathOf(to), fs::last_write_time(pathOf(from), error), error);
        }
        return error ? failed(codeOf(error)) : Result{};
    }

    Result swapIn(const std::string& built, const std::string& dir) override {
        std::error_code error;
        const bool there =
            fs::symlink_status(pathOf(dir), error).type() != fs::file_type::not_found;
        if (!there) {
            fs::rename(pathOf(built), pathOf(dir), error);
            return error ? failed(codeOf(error)) : Result{};
        }
#if defined(RENAME_EXCHANGE)
        if (::renameat2(AT_FDCWD, built.c_str(), AT_FDCWD, dir.c_str(), RENAME_EXCHANGE) == 0) {
            return {};
        }
#endif
        // Where two names cannot be exchanged, DIR is missing between the
        // two renames, for as short a time as the system takes.
        const std::string aside = built + "-old";
        fs::rename(pathOf(dir), pathOf(aside), error);
        if (error) {
            return failed(codeOf(error));
        }
        fs::rename(pathOf(built), pathOf(dir), error);
        if (error) {
            std::error_code back;
            fs::rename(pathOf(aside), pathOf(dir), back);
            return failed(codeOf(error));
        }
        fs::rename(pathOf(aside), pathOf(built), error);
        return {};
    }

    void removeTree(const std::string& dir) override {
        std::error_code error;
        fs::remove_all(pathOf(dir), error);
    }

    std::string besideDirectory(const std::string& dir) override {
        std::string trimmed = dir;
        while (trimmed.size() > 1 && (trimmed.back() == '/' || trimmed.back() == '\\')) {
            trimmed.pop_back();
        }
        const auto cut = trimmed.find_last_of("/\\");
        const std::string parent = cut == std::string::npos ? "" : trimmed.substr(0, cut + 1);
        std::random_device device;
        for (;;) {
            const std::string name =
                parent + besideName(std::uint64_t{device()} << 32 | device()) + "-site";
            std::error_code error;
            if (fs::symlink_status(pathOf(name), error).type() == fs::file_type::not_found) {
                return name;
            }
        }
    }
};

} // namespace

SiteCalls& systemSiteCalls() {
    static SystemSiteCalls calls;
    return calls;
}

} // namespace qm::platform
