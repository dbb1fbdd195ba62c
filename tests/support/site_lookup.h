// The site table as the fault walks read it: a failure message's location
// back to its entry, and a file of the log by the name the table gives it.
// Header only, beside replay.h.
#pragma once

#include "report/picture.h"
#include "report/web_pages.h"
#include "run/board_request.h"
#include "run/history.h"
#include "run/sites.h"

#include <string>

namespace qm::test {

// The entry whose location a failure message gives ("0004:0003"), if any.
inline const SiteEntry* siteAt(const std::string& location) {
    for (const auto& entry : siteTable()) {
        if (locationText(entry.site) == location) {
            return &entry;
        }
    }
    return nullptr;
}

// The table names the pages, the history and the picture by their options,
// the log by the paths asked for.
inline std::string fileInTable(const std::string& file, const PageRequest& pages,
                               const BoardRequest& board = {}) {
    if (!board.history.empty() && file == board.history) {
        return HistoryFile;
    }
    if (!board.picture.empty() && file == board.picture) {
        return PictureFile;
    }
    for (const auto& kind : pageKinds()) {
        if (!(pages.*kind.file).empty() && file == pages.*kind.file) {
            return kind.siteFile;
        }
    }
    return file;
}

// Whether any record read of the run is from file. A view copies each data
// file whole, so a failed read of one is met at the run's first read of it,
// and a file the run never reads (PORT.QM) meets none.
inline bool readByTheRun(const std::string& file) {
    for (const auto& entry : siteTable()) {
        if (entry.operation == platform::Operation::ReadAt && entry.file == file) {
            return true;
        }
    }
    return false;
}

} // namespace qm::test
