// The game on another node, for the tests of a game in use: the helper
// program game-holder, holding one file of a game directory.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace qm::test {

class Holder {
  public:
    // mode is one of game-holder's (see game_holder.cpp). With letGoAfterMs
    // it lets go by itself
    // after that long; else when the object goes.
    Holder(const std::filesystem::path& file, const std::string& mode,
           std::optional<int> letGoAfterMs = std::nullopt);
    ~Holder();
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    int pid() const { return pid_; }

  private:
    int pid_ = -1;
    int input_ = -1; // its standard input: closing it lets go
};

} // namespace qm::test
