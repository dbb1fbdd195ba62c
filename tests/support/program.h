// Running the built qmrank in a game directory of its own, as a sysop would.
#pragma once

#include "world.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qm::test {

// A fresh directory, removed with everything in it at the end of the test.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

  private:
    std::filesystem::path path_;
};

struct ProgramResult {
    int status = -1;     // the exit status, or 128 + signal number
    bool killed = false; // ended by a signal
    std::string out;
    std::string err;
};

struct ProgramOptions {
    std::vector<std::string> arguments;
    // Run as this user (through setpriv) instead of the current one.
    std::optional<std::string> user;
    // Standard streams (0, 1, 2) closed before the program starts.
    std::vector<int> closedStreams;
    // The file-size limit (RLIMIT_FSIZE) in bytes, if any.
    std::optional<std::uint64_t> fileSizeLimit;
    // The most open files (RLIMIT_NOFILE), if any.
    std::optional<std::uint64_t> openFileLimit;
    // The address-space limit (RLIMIT_AS) in bytes, if any.
    std::optional<std::uint64_t> addressSpaceLimit;
    // Signals the program starts with set to be ignored, and set to their
    // default action whatever the test's own.
    std::vector<int> ignoredSignals;
    std::vector<int> defaultSignals;
    // Variables ("NAME=value") set for the program beside the test's own
    // environment, in place of one of the same name.
    std::vector<std::string> environment;
    // Ended by SIGALRM after this many seconds, so that a hang fails the test.
    unsigned timeoutSeconds = 60;
};

inline ProgramOptions withArguments(std::vector<std::string> arguments) {
    ProgramOptions options;
    options.arguments = std::move(arguments);
    return options;
}

std::filesystem::path qmrankBinary();

ProgramResult runProgram(const std::filesystem::path& binary, const std::filesystem::path& dir,
                         const ProgramOptions& options = {});

// A Windows program under Wine: words are the program and its arguments.
// qmrank never exits with status 1; Wine does when it could not start the
// program at all (now and then while a new prefix is still being set up, or
// on a loaded machine, sometimes saying "Application could not be
// started"), and then the start is made again, up to three times more.
ProgramResult runUnderWine(const std::filesystem::path& dir, std::vector<std::string> words);

// Whether the builds for other systems must be there (./run-tests --all
// says so in QMRANK_REQUIRE_FOREIGN_BUILDS): a test of one that is not
// given fails then, and is skipped otherwise.
bool foreignBuildsRequired();

inline ProgramResult runQmrankIn(const std::filesystem::path& dir,
                                 const ProgramOptions& options = {}) {
    return runProgram(qmrankBinary(), dir, options);
}

// Starts qmrank in dir with the given standard output and error (-1 keeps
// the test's own); the caller waits for the returned process.
int startQmrank(const std::filesystem::path& dir, int outFd, int errFd,
                const ProgramOptions& options = {});

// The exit status of a process the caller started, or 128 + signal number;
// killed, if given, tells whether a signal ended it.
int waitFor(int pid, bool* killed = nullptr);

// Options that run the program without root's power to ignore file modes,
// or nothing when this machine offers no means to.
std::optional<ProgramOptions> unprivilegedRun();

// chattr on a file of the test's own directory; false where the file
// system keeps no such flags.
bool chattr(const std::filesystem::path& file, const char* flag);

// Every regular file of a directory with its bytes, by name.
using Snapshot = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;
Snapshot snapshot(const std::filesystem::path& dir);

// The files a complete run over world leaves, with the options' arguments
// (the run must succeed).
Snapshot completeRun(const world::World& world, const ProgramOptions& options = {});

} // namespace qm::test
