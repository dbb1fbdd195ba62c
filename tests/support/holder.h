// The game on another node, for the tests of a game in use: the helper
// program game-holder (or its Windows build under Wine) holding one file of
// a game directory; and a qmrank run held while it writes its page.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qm::test {

class Holder {
  public:
    // mode is one of game-holder's (see game_holder.cpp). With letGoAfterMs
    // it lets go by itself after that long; else when the object goes.
    Holder(const std::filesystem::path& file, const std::string& mode,
           std::optional<int> letGoAfterMs = std::nullopt);
    // The same with another program: command is its start ("wine",
    // "game-holder.exe"), run in the file's directory.
    Holder(std::vector<std::string> command, const std::filesystem::path& file,
           const std::string& mode, std::optional<int> letGoAfterMs = std::nullopt);
    ~Holder();
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    int pid() const { return pid_; }

  private:
    int pid_ = -1;
    int input_ = -1; // its standard input: closing it lets go
};

// A qmrank run held while it writes its page: the page goes to a FIFO that
// is full and whose reader reads nothing until it is let go, so the run
// waits with the reports complete (report is the rankings.txt it writes),
// the page not written and the game files open.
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
