/*
 * Resolves a path with a queue of names still to visit and one open descriptor for the directory
 * reached so far. A directory moves the descriptor forward, while a link puts its target's names
 * at the front of the queue. A failed lookup, a file or an empty queue ends the walk.
 */
#include "platform/posix/path_walk.h"

#include <cerrno>
#include <climits>
#include <deque>
#include <fcntl.h>
#include <unistd.h>

namespace qm::platform {

namespace {

constexpr int MostLinks = 40; // as the system follows
// O_PATH needs no read right, so a directory that can be entered but not listed can still be
// walked.
constexpr int DirectoryFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

// The names of path in order; a path that ends in '/' ends in "." too, so
// that its last name must be a directory.
void prepend(std::deque<std::string>& parts, std::string_view path) {
    std::deque<std::string> names;
    std::size_t at = 0;
    while (at < path.size()) {
        const auto slash = path.find('/', at);
        const auto end = slash == std::string_view::npos ? path.size() : slash;
        if (end > at) {
            names.emplace_back(path.substr(at, end - at));
        }
        at = end + 1;
    }
    if (path.ends_with('/')) {
        names.emplace_back(".");
    }
    // In front, since a link's names precede what follows it: with b left, a link to x/y gives x,
    // y, b.
    parts.insert(parts.begin(), names.begin(), names.end());
}

class Directory {
  public:
    explicit Directory(int fd) : fd_(fd) {}
    ~Directory() { reset(-1); }
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;
    int fd() const { return fd_; }
    void reset(int fd) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

  private:
    int fd_;
};

} // namespace

std::optional<MissingName> firstMissing(std::string_view path) {
    std::deque<std::string> parts;
    prepend(parts, path);
    Directory at(::open(path.starts_with('/') ? "/" : ".", DirectoryFlags));
    int links = 0;
    while (at.fd() >= 0 && !parts.empty()) {
        const std::string part = parts.front();
        parts.pop_front();
        if (part == ".") {
            continue;
        }
        struct stat status {};
        if (::fstatat(at.fd(), part.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            struct stat directory {};
            // errno is tested first, before fstat can overwrite it.
            if (errno != ENOENT || ::fstat(at.fd(), &directory) != 0) {
                return std::nullopt;
            }
            // With new missing, both "new/page" and "new/" give more as true; the latter still has
            // "." queued.
            return MissingName{idOf(directory), part, !parts.empty()};
        }
        if (S_ISLNK(status.st_mode)) {
            char target[PATH_MAX];
            const ssize_t length = ::readlinkat(at.fd(), part.c_str(), target, sizeof target);
            if (++links > MostLinks || length <= 0) {
                return std::nullopt;
            }
            const std::string_view text(target, static_cast<std::size_t>(length));
            if (text.starts_with('/')) {
                at.reset(::open("/", DirectoryFlags));
            }
            // A relative target goes on from the directory holding the link, which is still open
            // here.
            prepend(parts, text);
            continue;
        }
        if (!S_ISDIR(status.st_mode)) {
            return std::nullopt;
        }
        // openat runs before reset closes the descriptor it starts from; a failure stores -1,
        // which ends the loop.
        at.reset(::openat(at.fd(), part.c_str(), DirectoryFlags | O_NOFOLLOW));
    }
    return std::nullopt;
}

} // namespace qm::platform
