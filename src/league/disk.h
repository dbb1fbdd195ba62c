// What the league's commands ask of the disk, as one small interface: the
// system's (through platform/) for the programs, one in memory for the
// tests that stop a merge at each of its steps.
#pragma once

#include "platform/league_files.h"

#include <string>
#include <vector>

namespace qm::league {

class Disk {
  public:
    virtual ~Disk() = default;
    virtual platform::FileRead read(const std::string& path, std::size_t most) = 0;
    // Writes path whole (a new file renamed over it): empty, or why not.
    virtual std::string write(const std::string& path, const std::string& bytes) = 0;
    virtual std::vector<platform::Entry> list(const std::string& dir, std::string& why) = 0;
    virtual std::string move(const std::string& dir, const std::string& name,
                             const std::string& box) = 0;
};

// The disk of the running process.
Disk& systemDisk();

} // namespace qm::league
