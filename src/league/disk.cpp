/*
 * Passes each disk operation straight to its platform function and keeps no state of its own, so
 * results and error texts come back unchanged.
 */
#include "league/disk.h"

namespace qm::league {

namespace {

class SystemDisk final : public Disk {
  public:
    platform::FileRead read(const std::string& path, std::size_t most) override {
        return platform::readUpTo(path, most);
    }
    std::string write(const std::string& path, const std::string& bytes) override {
        return platform::writeWhole(path, bytes);
    }
    std::vector<platform::Entry> list(const std::string& dir, std::string& why) override {
        return platform::filesIn(dir, why);
    }
    std::string move(const std::string& dir, const std::string& name,
                     const std::string& box) override {
        return platform::moveIntoBox(dir, name, box);
    }
};

} // namespace

Disk& systemDisk() {
    // Built on the first call and kept until the process ends: callers may hold the reference but
    // never own it.
    static SystemDisk disk;
    return disk;
}

} // namespace qm::league
