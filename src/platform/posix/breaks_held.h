// A record operation is one system call, which a break signal cannot cut in
// two. An operation of several calls (writing a page: make, write, sync,
// rename) holds the break signals back for its length, so that it too
// completes whole before a break ends the run.
#pragma once

#include <csignal>

namespace qm::platform {

class BreaksHeld {
  public:
    BreaksHeld();
    ~BreaksHeld();
    BreaksHeld(const BreaksHeld&) = delete;
    BreaksHeld& operator=(const BreaksHeld&) = delete;

  private:
    sigset_t before_;
};

} // namespace qm::platform
