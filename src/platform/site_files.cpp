/*
 * Does the file work behind replacing a whole site directory: a new tree is filled under a name
 * beside the old one and then exchanged with it. look gathers what is at the place and around it;
 * besideDirectory picks a free name there, and makeDirectory, writeFile and keepFile can fill it.
 * swapIn then exchanges the two trees, after which the build's name holds the old one, ready for
 * removeTree. Failures come back as the program's codes in a Result, while look and removeTree
 * report none. The one piece of state between calls is the POSIX hold on breaks.
 */
#include "platform/site_files.h"

#include "platform/beside_file.h"
#include "platform/host.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include "platform/windows/wide_text.h"

#include <windows.h>
#else
#include "platform/posix/breaks_held.h"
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

// On Windows an error can carry a system number, which codeFromHostError takes, or a generic one,
// which must be compared by meaning first; its number would be read as a different system error.
// Elsewhere both kinds carry errno values, so the number serves as it is.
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

// The type none, which a failed lookup can give, counts as nothing there. FIFOs, sockets,
// character devices and types the system could not tell fall to Other.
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
    // dir must come in canonical form already, as it is compared as it stands; only path is
    // resolved here. weakly_canonical also takes a path whose last parts do not exist yet.
    std::error_code error;
    const fs::path whole = fs::weakly_canonical(fs::absolute(path, error), error);
    // An empty dir would match at once and seem to hold every path, so it is refused, as is a path
    // that could not be resolved.
    if (dir.empty() || whole.empty()) {
        return false;
    }
    // Compared name by name, not as text: /srv/site holds /srv/site/a, but not /srv/site2, where
    // the walk stops at site against site2 with dir not used up.
    auto a = dir.begin(), b = whole.begin();
    while (a != dir.end() && b != whole.end() && *a == *b) {
        ++a, ++b;
    }
    return a == dir.end();
}

std::string textOf(const fs::path& path) {
#ifdef _WIN32
    return utf8FromWide(path.wstring());
#else
    return path.string();
#endif
}

// The names a directory holds as SiteFacts::entries gives them.
std::vector<std::string> entriesOf(const fs::path& dir) {
    std::vector<std::string> names;
    std::error_code error;
    // An error ends the walk, and the names found until then are returned with no sign of it.
    for (fs::directory_iterator entry(dir, error), end; !error && entry != end;
         entry.increment(error)) {
        std::error_code kind;
        // The link itself is asked about, so a link to a directory is listed without a slash and
        // is not entered.
        const bool directory = entry->symlink_status(kind).type() == fs::file_type::directory;
        const std::string name = textOf(entry->path().filename());
        names.push_back(directory ? name + "/" : name);
        // Only players is opened, and one level deep: a page x.html in it is listed as
        // players/x.html, after players/ itself.
        if (directory && name == "players") {
            std::error_code inner;
            for (fs::directory_iterator page(entry->path(), inner), last; !inner && page != last;
                 page.increment(inner)) {
                std::error_code pageKind;
                const bool sub = page->symlink_status(pageKind).type() == fs::file_type::directory;
                names.push_back("players/" + textOf(page->path().filename()) + (sub ? "/" : ""));
            }
        }
    }
    return names;
}

// The directory a path lies in, by its text.
fs::path parentOf(const std::string& path) {
    // Trailing separators go first, since parent_path of out/site/ would be out/site and not out.
    // A bare site has an empty parent, which becomes the current directory, and a lone / is kept.
    std::string trimmed = path;
    while (trimmed.size() > 1 && (trimmed.back() == '/' || trimmed.back() == '\\')) {
        trimmed.pop_back();
    }
    const fs::path parent = pathOf(trimmed).parent_path();
    return parent.empty() ? fs::path(".") : parent;
}

bool mayMakeIn(const fs::path& dir) {
#ifdef _WIN32
    // A directory's read-only attribute does not keep files out of it.
    (void)dir;
    return true;
#else
    // Making an entry takes both write and search permission on the directory; asking this way
    // leaves nothing behind.
    return ::access(dir.c_str(), W_OK | X_OK) == 0;
#endif
}

class SystemSiteCalls final : public SiteCalls {
  public:
    // Failures inside show up only as facts left at their defaults or lists cut short. The link is
    // resolved first, because the facts after it are about the place it leads to.
    SiteFacts look(const std::string& dir, std::span<const std::string> others) override {
        SiteFacts facts;
        std::error_code error;
        fs::path path = pathOf(dir);
        facts.place = dir;
        if (fs::symlink_status(path, error).type() == fs::file_type::symlink) {
            // Where the link leads, through every link, or for a link to
            // nothing yet, the place it names.
            fs::path target = fs::canonical(path, error);
            // canonical fails when the link's target does not exist. The link's text is then
            // followed one step, a relative one from the link's own directory: /srv/www naming
            // ../data/site gives /data/site.
            if (error) {
                error.clear();
                const fs::path named = fs::read_symlink(path, error);
                target = named.is_absolute()
                             ? named
                             : (fs::absolute(path, error).parent_path() / named).lexically_normal();
            }
            // With place and path both moved to the target, the parent and the builds looked for
            // below are those beside the target, not beside the link.
            if (!error && !target.empty()) {
                facts.place = textOf(target);
                path = target;
            }
        }
        const fs::path parent = parentOf(facts.place);
        facts.parent = kindOf(fs::status(parent, error));
        facts.parentWritable = facts.parent == FileKind::Directory && mayMakeIn(parent);
        facts.reached = kindOf(fs::status(path, error));
        if (facts.parent == FileKind::Directory) {
            const auto now = fs::file_time_type::clock::now();
            for (fs::directory_iterator entry(parent, error), end; !error && entry != end;
                 entry.increment(error)) {
                const std::string name = textOf(entry->path().filename());
                std::error_code kind;
                // The suffix test must come first: it guarantees that the size subtraction after
                // it cannot wrap below zero. A link with a fitting name is passed over, as only a
                // real directory counts as a build.
                if (!name.ends_with(BuildSuffix) ||
                    !isBesideName(std::string_view(name).substr(
                        0, name.size() - std::string_view(BuildSuffix).size())) ||
                    entry->symlink_status(kind).type() != fs::file_type::directory) {
                    continue;
                }
                std::error_code when;
                const auto changed = fs::last_write_time(entry->path(), when);
                // The age is in whole seconds since the directory last changed, so 90.7 seconds
                // gives 90. A time stamp that cannot be read gives 0, the age of a build changed
                // just now.
                facts.builds.push_back(
                    {textOf(entry->path()), entriesOf(entry->path()),
                     when ? 0
                          : std::chrono::duration_cast<std::chrono::seconds>(now - changed)
                                .count()});
            }
            error.clear();
        }
        // The facts about the inside keep their defaults when no directory is reached.
        if (facts.reached != FileKind::Directory) {
            return facts;
        }
        // Made canonical because within compares its first argument as given. holdsGame is then
        // true when the process's current directory is the site or lies below it.
        const fs::path site = fs::canonical(path, error);
        facts.holdsGame = within(site, fs::current_path(error));
        for (const auto& other : others) {
            facts.otherInside =
                facts.otherInside || (!other.empty() && within(site, pathOf(other)));
        }
        facts.entries = entriesOf(path);
        for (const std::string_view name : facts.entries) {
            // DIR's own names, a directory's without its slash.
            const auto slash = name.find('/');
            // Passes index.html (no slash) and players/ (its slash is last), but not
            // players/x.html, which lies one level down.
            if (slash == std::string_view::npos || slash + 1 == name.size()) {
                facts.gameFileInside =
                    facts.gameFileInside || isGameFileName(name.substr(0, slash));
            }
        }
        return facts;
    }

    // The file is read in pieces of 64 KiB, and each line is handed on without its newline; a
    // carriage return before it stays. Blank lines are handed on too, while a line over longest
    // bytes is left out whole. The text given to line points into buffers that are used again, so
    // it holds only during that call.
    Result readLines(const std::string& path, std::string_view, std::size_t longest,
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
        bool tooLong = false; // the line under way is longer than longest: passed over
        std::vector<char> chunk(1 << 16);
        // Takes a stretch of a line, ends telling whether its newline was reached. With longest 5,
        // abc pending and def arriving make 6, so the line is dropped and the rest of it ignored
        // up to its newline; exactly 5 would pass.
        const auto take = [&](std::string_view piece, bool ends) {
            if (!tooLong && pending.size() + piece.size() > longest) {
                tooLong = true;
                pending.clear();
            }
            if (!tooLong) {
                // A line that lies whole within one chunk goes out straight from it, without a
                // copy.
                if (ends && pending.empty()) {
                    line(piece);
                } else {
                    pending.append(piece);
                    if (ends) {
                        line(pending);
                        pending.clear();
                    }
                }
            }
            if (ends) {
                tooLong = false;
            }
        };
        while (in) {
            in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
            // The last read usually falls short and sets the stream's fail state, yet gcount still
            // tells the bytes it brought, so they are handled before the loop tests the stream
            // again.
            const std::string_view got(chunk.data(), static_cast<std::size_t>(in.gcount()));
            std::size_t from = 0;
            for (std::size_t end; (end = got.find('\n', from)) != std::string_view::npos;
                 from = end + 1) {
                take(got.substr(from, end - from), true);
            }
            // What follows the last newline waits in pending for the next chunk.
            take(got.substr(from), false);
        }
        // Tested before the last line goes out, so a line cut off by a read error is not taken for
        // a whole one. Lines handed on earlier stay handed on.
        if (in.bad()) {
            return failed(code::GeneralFailure);
        }
        // A last line without a newline still counts; one that was too long has left pending
        // empty.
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
        // Success needs the end of the file to have been reached. A file that did not open skips
        // the loop without reaching it, and so fails here, while an empty file succeeds with no
        // bytes.
        return in.bad() || !in.eof() ? failed(code::GeneralFailure) : Result{};
    }

    Result makeDirectory(const std::string& path) override {
        std::error_code error;
        // create_directory returns false with no error when the directory is already there. That
        // is a failure here, so success means that this call made it.
        if (!fs::create_directory(pathOf(path), error)) {
            return failed(error ? codeOf(error) : code::AccessDenied);
        }
        return {};
    }

    // Makes a new file and refuses a name already taken, so nothing is overwritten. Success is
    // told only after the bytes were flushed to the disk.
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
        // Fetched before CloseHandle, which may set the thread's last error anew.
        const auto lastError = static_cast<int>(GetLastError());
        CloseHandle(file);
        return ok ? Result{} : failed(codeFromHostError(lastError));
#else
        const int fd =
            ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            return failed(codeFromHostError(errno));
        }
        // The first failure is the one reported. The descriptor is closed in any case, and an
        // error from close counts only when nothing failed before it.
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
        // A link gives the same file a second name at no cost in space, so a later write in place
        // through either name would show in both. A name already taken at to fails here and again
        // in the copy.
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

    // After success dir is the new tree, and built names the old one, or nothing when dir did not
    // exist before.
    Result swapIn(const std::string& built, const std::string& dir) override {
        std::error_code error;
        // Asks about the name itself, so a link that leads nowhere still counts as there.
        const bool there =
            fs::symlink_status(pathOf(dir), error).type() != fs::file_type::not_found;
        if (!there) {
            fs::rename(pathOf(built), pathOf(dir), error);
            return error ? failed(codeOf(error)) : Result{};
        }
#if defined(RENAME_EXCHANGE)
        // The exchange is one step: dir names either the old tree or the new at every moment. When
        // the system or the file system refuses it, the renames below take over.
        if (::renameat2(AT_FDCWD, built.c_str(), AT_FDCWD, dir.c_str(), RENAME_EXCHANGE) == 0) {
            return {};
        }
#endif
        // Where two names cannot be exchanged, DIR is missing between the
        // two renames, for as short a time as the system takes.
        const std::string aside = built + "-old";
        // With built as b and dir as site, the order is site to b-old, b to site, b-old to b.
        fs::rename(pathOf(dir), pathOf(aside), error);
        if (error) {
            return failed(codeOf(error));
        }
        fs::rename(pathOf(built), pathOf(dir), error);
        // The old tree is put back under dir. Its own error variable keeps the reason for the
        // failed swap from being overwritten.
        if (error) {
            std::error_code back;
            fs::rename(pathOf(aside), pathOf(dir), back);
            return failed(codeOf(error));
        }
        // The new tree is in place by now, so the outcome of this last rename does not change the
        // result.
        fs::rename(pathOf(aside), pathOf(built), error);
        return {};
    }

    void removeTree(const std::string& dir) override {
        std::error_code error;
        // Links in the tree are removed, not followed, and a file that keepFile linked lives on
        // under its other name. A tree that is not there is no error.
        fs::remove_all(pathOf(dir), error);
    }

#ifndef _WIN32
    void holdBreaks() override {
        // Holds do not nest: a second call replaces the first object, and a single breaksFree ends
        // the hold.
        held_.emplace();
    }
    void breaksFree() override {
        held_.reset();
    }
#endif

    std::string besideDirectory(const std::string& dir) override {
        std::string trimmed = dir;
        while (trimmed.size() > 1 && (trimmed.back() == '/' || trimmed.back() == '\\')) {
            trimmed.pop_back();
        }
        // The separator stays with the parent: out/site/ is trimmed to out/site and gives out/,
        // while a bare site gives nothing and so a name in the current directory. Being in the
        // same directory as dir lets swapIn work by renames.
        const auto cut = trimmed.find_last_of("/\\");
        const std::string parent = cut == std::string::npos ? "" : trimmed.substr(0, cut + 1);
        std::random_device device;
        for (;;) {
            // Two draws of 32 bits make one 64-bit number, the first in the upper half.
            const std::string name =
                parent + besideName(std::uint64_t{device()} << 32 | device()) + BuildSuffix;
            std::error_code error;
            // A link that leads nowhere counts as a taken name. The free name is not reserved, but
            // makeDirectory fails if something else takes it in the meantime.
            if (fs::symlink_status(pathOf(name), error).type() == fs::file_type::not_found) {
                return name;
            }
        }
    }

  private:
#ifndef _WIN32
    // Filled from holdBreaks until breaksFree.
    std::optional<BreaksHeld> held_;
#endif
};

} // namespace

SiteCalls& systemSiteCalls() {
    // Made at the first call and shared by all callers, and so is its hold on breaks.
    static SystemSiteCalls calls;
    return calls;
}

} // namespace qm::platform
