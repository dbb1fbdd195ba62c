// The files a host has opened as the game's and made as reports, known by
// identity (device and inode, or volume and file index) rather than by name,
// so that a link or another spelling of a name cannot get past the checks.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace qm::platform {

template <typename FileId> class KnownFiles {
  public:
    void addGameFile(const FileId& id) { game_.push_back(id); }
    void addReport(const FileId& id) { reports_.push_back(id); }
    // A report that a view foresaw but did not make has no identity yet: it
    // is known by the normal form of its path, as the host spells that.
    void addForeseenReport(std::string normalPath) { foreseen_.push_back(std::move(normalPath)); }

    bool isGameFile(const FileId& id) const { return holds(game_, id); }
    bool isGameFileOrReport(const FileId& id) const {
        return holds(game_, id) || holds(reports_, id);
    }
    bool isForeseenReport(std::string_view normalPath) const {
        return std::find(foreseen_.begin(), foreseen_.end(), normalPath) != foreseen_.end();
    }

  private:
    std::vector<FileId> game_;    // every file opened with openExisting or openToView
    std::vector<FileId> reports_; // every report created or foreseen
    std::vector<std::string> foreseen_;

    static bool holds(const std::vector<FileId>& ids, const FileId& id) {
        return std::find(ids.begin(), ids.end(), id) != ids.end();
    }
};

} // namespace qm::platform
