// The site's calls as a view makes them: the disk is read as the run would
// read it (DIR, its pages, the history with the run's line after it, as a
// view appends nothing), and nothing is made, so that the dry run foretells
// by the run's own decisions which pages would be written and which kept.
#pragma once

#include "platform/site_files.h"

namespace qm {

class ForeseenSite final : public platform::SiteCalls {
  public:
    explicit ForeseenSite(platform::SiteCalls& disk) : disk_(disk) {}

    platform::SiteFacts look(const std::string& dir, std::span<const std::string> others) override {
        return disk_.look(dir, others);
    }
    // A history still to be made holds only the run's line.
    platform::Result readLines(const std::string& path, std::string_view tonight,
                               std::size_t longest,
                               const std::function<void(std::string_view)>& line) override {
        auto read = disk_.readLines(path, tonight, longest, line);
        if (read.code == platform::code::FileNotFound) {
            read = {};
        }
        if (read.code == 0 && !tonight.empty()) {
            line(tonight);
        }
        return read;
    }
    platform::Result readFile(const std::string& path, std::string& bytes) override {
        return disk_.readFile(path, bytes);
    }
    platform::Result makeDirectory(const std::string&) override { return {}; }
    platform::Result writeFile(const std::string&, std::string_view) override { return {}; }
    platform::Result keepFile(const std::string&, const std::string&) override { return {}; }
    platform::Result swapIn(const std::string&, const std::string&) override { return {}; }
    void removeTree(const std::string&) override {}
    std::string besideDirectory(const std::string& dir) override {
        return disk_.besideDirectory(dir);
    }

  private:
    platform::SiteCalls& disk_;
};

} // namespace qm
