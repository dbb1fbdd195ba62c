// The POSIX process: break signals, a pause, the three standard streams and
// the two output streams the program entry writes to.
#include "platform/process.h"

#include "platform/dos_names.h"
#include "platform/host.h"
#include "platform/known_files.h"
#include "platform/posix/breaks_held.h"
#include "platform/posix/write_all.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <exception>
#include <fcntl.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <mutex>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace qm::platform {

namespace {

constexpr int BreakSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Set before the run, read by the break handler only once completed is:
// write(2) and _exit are all the handler calls.
std::string completedWords;
volatile std::sig_atomic_t completed = 0;
// Likewise: written only while waiting is set, which is cleared before the
// words change.
std::string brokenWaitWords;
volatile std::sig_atomic_t waiting = 0;

// What a break writes back, copied in with the break signals held, so the
// handler sees each stretch whole or not at all: pwrite(2) is as safe in
// it as write(2).
struct KeptStretch {
    int fd = -1;
    off_t offset = 0;
    std::size_t at = 0, size = 0; // in keptBytes
};
std::array<std::byte, MostKept> keptBytes;
std::array<KeptStretch, 96> keptStretches;
std::size_t keptUsed = 0;
volatile std::sig_atomic_t keptCount = 0;

void writeKeptBack() {
    for (std::sig_atomic_t i = 0; i < keptCount; ++i) {
        const KeptStretch& kept = keptStretches[static_cast<std::size_t>(i)];
        for (std::size_t done = 0; done < kept.size;) {
            const ssize_t count =
                ::pwrite(kept.fd, keptBytes.data() + kept.at + done, kept.size - done,
                         kept.offset + static_cast<off_t>(done));
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count <= 0) {
                break;
            }
            done += static_cast<std::size_t>(count);
        }
    }
}

extern "C" void endOnBreak(int) {
    writeKeptBack();
    if (completed != 0) {
        writeAll(STDERR_FILENO, completedWords.data(), completedWords.size());
    } else if (waiting != 0) {
        writeAll(STDERR_FILENO, brokenWaitWords.data(), brokenWaitWords.size());
    }
    ::_exit(BreakStatus);
}

// Memory's words, set once before the run.
std::string memoryMessage, memoryLines;
std::uint8_t memoryStatus = code::OutOfMemory;

// Held by an operation held whole against a break, so that memory that runs
// out on another thread ends the process only between such operations, as
// a break does.
std::recursive_mutex& wholeOperations() {
    static std::recursive_mutex held;
    return held;
}

// A failed allocation that nothing caught (one in a library's start, as the
// loader runs it, cannot be caught at all) ends the process as memory that
// ran out; anything else aborts, as it would have.
void onTerminate() {
    if (const std::exception_ptr thrown = std::current_exception()) {
        try {
            std::rethrow_exception(thrown);
        } catch (const std::bad_alloc&) {
            endOutOfMemory();
        } catch (...) {
        }
    }
    std::abort();
}

void ignore(int signal) {
    struct sigaction action = {};
    action.sa_handler = SIG_IGN;
    ::sigaction(signal, &action, nullptr);
}

// A signal the parent set to be ignored (nohup, a background job) stays
// ignored, as for any well-behaved program.
void breakOn(int signal) {
    struct sigaction old = {};
    if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) {
        return;
    }
    struct sigaction action = {};
    action.sa_handler = endOnBreak;
    sigfillset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

// A closed descriptor 0, 1 or 2 would be handed to the first data file
// opened, and progress lines or the failure message would then be written
// into the game. Each closed one is opened on /dev/null (or, without it, on
// the root directory, which takes no writes) before any file is opened.
int fillStandardStreams() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) {
            continue;
        }
        int filler = ::open("/dev/null", O_RDWR | O_NOCTTY);
        if (filler < 0) {
            filler = ::open("/", O_RDONLY | O_DIRECTORY);
        }
        if (filler < 0) {
            return errno;
        }
        if (filler != fd) { // cannot happen: open takes the lowest free number
            ::close(filler);
            return EBADF;
        }
    }
    return 0;
}

// Whether the regular file status is one of the game's data files or its
// weights, by any name in the game's directory that a run takes for one.
bool isTheGamesFile(const struct stat& status) {
    DIR* directory = ::opendir(".");
    if (directory == nullptr) {
        return false;
    }
    bool found = false;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string_view name = entry->d_name;
        struct stat file {};
        if (isGameDataName(name) && ::stat(entry->d_name, &file) == 0 &&
            file.st_dev == status.st_dev && file.st_ino == status.st_ino) {
            found = true;
            break;
        }
    }
    ::closedir(directory);
    return found;
}

// Standard output or error opened onto a data file or the weights
// (qmrank >> PLAYER.QM) would take the failure message or the progress
// lines into the game: such a stream is put on /dev/null instead, so that
// no line of the program's own ever lands in a file of the game.
int keepLinesOutOfTheGame() {
    for (int fd = 1; fd <= 2; ++fd) {
        struct stat status {};
        if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || !isTheGamesFile(status)) {
            continue;
        }
        const int null = ::open("/dev/null", O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (null < 0) {
            return errno;
        }
        const int moved = ::dup2(null, fd);
        ::close(null);
        if (moved < 0) {
            return errno;
        }
    }
    return 0;
}

} // namespace

BreaksHeld::BreaksHeld() {
    wholeOperations().lock();
    sigset_t breaks;
    sigemptyset(&breaks);
    for (const int signal : BreakSignals) {
        sigaddset(&breaks, signal);
    }
    ::sigprocmask(SIG_BLOCK, &breaks, &before_);
}

// A break that came meanwhile is delivered here, and ends the run.
BreaksHeld::~BreaksHeld() {
    ::sigprocmask(SIG_SETMASK, &before_, nullptr);
    wholeOperations().unlock();
}

void setOutOfMemoryWords(std::string message, std::string lines, std::uint8_t status) {
    memoryMessage = std::move(message);
    memoryLines = std::move(lines);
    memoryStatus = status;
}

void endOutOfMemory() {
    wholeOperations().lock();
    writeAll(STDOUT_FILENO, memoryMessage.data(), memoryMessage.size());
    writeAll(STDERR_FILENO, memoryLines.data(), memoryLines.size());
    ::_exit(memoryStatus);
}

void keepForBreak(std::intptr_t systemHandle, std::int64_t offset,
                  std::span<const std::byte> bytes) {
    const BreaksHeld whole;
    const auto count = static_cast<std::size_t>(keptCount);
    if (count == keptStretches.size() || bytes.size() > keptBytes.size() - keptUsed) {
        return;
    }
    std::copy(bytes.begin(), bytes.end(),
              keptBytes.begin() + static_cast<std::ptrdiff_t>(keptUsed));
    keptStretches[count] = {static_cast<int>(systemHandle), static_cast<off_t>(offset), keptUsed,
                            bytes.size()};
    keptUsed += bytes.size();
    keptCount = static_cast<std::sig_atomic_t>(count + 1);
}

void forgetForBreak() {
    const BreaksHeld whole;
    keptCount = 0;
    keptUsed = 0;
}

void setCompletedRunWords(std::string words) {
    completedWords = std::move(words);
}

void runCompleted() {
    completed = 1;
}

void setBrokenWaitWords(std::string words) {
    waiting = 0;
    brokenWaitWords = std::move(words);
    waiting = brokenWaitWords.empty() ? 0 : 1;
}

std::uint8_t prepareProcess() {
    for (const int signal : BreakSignals) {
        breakOn(signal);
    }
    ignore(SIGPIPE);
    ignore(SIGXFSZ); // a file-size limit then fails the write with EFBIG: disk full
    std::set_terminate(onTerminate);
#ifdef __GLIBC__
    // One arena for every thread: the renderer's loader, which runs beside
    // the run, would otherwise reserve an arena of its own, at a moment
    // that varies, so that under an address-space limit the same run (or
    // the dry run of it) would find memory enough one time and none the
    // next.
    ::mallopt(M_ARENA_MAX, 1);
#endif
    if (const int error = fillStandardStreams(); error != 0) {
        return codeFromHostError(error);
    }
    return codeFromHostError(keepLinesOutOfTheGame());
}

void pauseFor(std::chrono::milliseconds time) {
    timespec left{static_cast<time_t>(time.count() / 1000),
                  static_cast<long>(time.count() % 1000) * 1'000'000};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

std::vector<std::string> commandArguments(int argc, char** argv) {
    return {argv, argv + argc};
}

bool writeStandardOutput(std::string_view text) {
    return writeAll(STDOUT_FILENO, text.data(), text.size()) == 0;
}

bool writeStandardError(std::string_view text) {
    return writeAll(STDERR_FILENO, text.data(), text.size()) == 0;
}

// A terminal here takes UTF-8 as it is.
bool writeStandardOutputText(std::string_view utf8) {
    return writeStandardOutput(utf8);
}

OutputKind standardOutputKind() {
    OutputKind kind;
    kind.terminal = ::isatty(STDOUT_FILENO) == 1;
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            kind.locale = value;
            break;
        }
    }
    return kind;
}

} // namespace qm::platform
