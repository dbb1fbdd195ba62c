// The game on another node, for the tests of a game in use: the helper
// program game-holder (or its Windows build under Wine) holding one file of
// a game directory; and a qmrank run held while it writes its page.
#pragma once

#include "program.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace qm::test {

// The helper program game-holder, for a Holder started another way (as
// another user).
std::filesystem::path gameHolderBinary();

class Holder {
  public:
    // mode is one of game-holder's (see game_holder.cpp). It lets go when
    // told to, or when the object goes.
    Holder(const std::filesystem::path& file, const std::string& mode);
    // The same with another program: command is its start ("wine",
    // "game-holder.exe"), run in the file's directory.
    Holder(std::vector<std::string> command, const std::filesystem::path& file,
           const std::string& mode);
    ~Holder();
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    int pid() const { return pid_; }
    // Lets go now, and waits until the holder has ended.
    void letGo();

  private:
    int pid_ = -1;
    int input_ = -1; // its standard input: closing it lets go
};

// Starts command in dir with the given standard streams (-1 keeps the
// test's own); the caller waits for the returned process.
int startProgram(std::vector<std::string> command, const std::filesystem::path& dir, int in,
                 int out, int err);

// Runs command (a qmrank with --wait) in dir, and makes holder let go once
// the run has said that it waits, or, for a quiet run (--quiet), which says
// nothing, after a second: the run's status and streams.
ProgramResult runLettingGoWhileItWaits(std::vector<std::string> command,
                                       const std::filesystem::path& dir, Holder& holder,
                                       bool quiet = false);

// A qmrank run held while it writes its page: the page goes to a FIFO that
// is full and whose reader reads nothing until it is let go, so the run
// waits with the reports complete (report is the rankings.txt it writes;
// empty for a dry run, which writes none: then until its lock on
// PLAYER.QM shows), the page not written and the game files open.
class RunHeldAtItsPage {
  public:
    // command starts qmrank (the Linux build, or "wine" and qmrank.exe).
    RunHeldAtItsPage(const std::filesystem::path& dir, const std::vector<std::uint8_t>& report,
                     std::vector<std::string> command);
    ~RunHeldAtItsPage();
    RunHeldAtItsPage(const RunHeldAtItsPage&) = delete;
    RunHeldAtItsPage& operator=(const RunHeldAtItsPage&) = delete;

    bool held() const { return held_; }

    // Reads the FIFO to its end; the run's status.
    int release();

  private:
    int reader_ = -1;
    int pid_ = -1;
    bool held_ = false;
};

} // namespace qm::test
