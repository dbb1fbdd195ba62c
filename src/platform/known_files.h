// The files a host has opened as the game's and made as reports, known by
// identity (device and inode, or volume and file index) rather than by name,
// so that a link or another spelling of a name cannot get past the checks.
#pragma once

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace qm::platform {

// The game's files and the reports, by the names the run opens them by.
inline constexpr char PlayerFileName[] = "PLAYER.QM";
inline constexpr char SectorFileName[] = "SECTOR.QM";
inline constexpr char PortFileName[] = "PORT.QM";
inline constexpr char WeightsFileName[] = "warcond.dat";
inline constexpr char AnsiReportName[] = "rankings.ans";
inline constexpr char TextReportName[] = "rankings.txt";
inline constexpr std::array<std::string_view, 6> GameFileNames = {
    PlayerFileName, SectorFileName, PortFileName, WeightsFileName, AnsiReportName, TextReportName};

template <typename FileId> class KnownFiles {
  public:
    void addGameFile(const FileId& id) { game_.push_back(id); }
    void addReport(const FileId& id) { reports_.push_back(id); }
    // A report that a view foresaw but did not make has no identity yet: it
    // is known by the normal form of its path, as the host spells that (the
    // Windows host; the POSIX one refuses every game name in the game's
    // directory).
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
