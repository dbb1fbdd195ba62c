#include "run/open_files.h"

#include "failure/sites.h"
#include "platform/host.h"

#include <algorithm>

namespace qm {

namespace {

constexpr std::size_t WeightsFile = 1; // and the renderer's loader, one library at a time
constexpr std::size_t Reports = 2;
constexpr std::size_t FileBeside = 3; // the directory, the name, the new file

} // namespace

std::size_t filesStillToOpen(const PageRequest& pages, const BoardRequest& board) {
    const bool beside = anyPage(pages) || !board.picture.empty();
    return std::max({WeightsFile, Reports, beside ? FileBeside : 0});
}

void checkRoomForFiles(const PageRequest& pages, const BoardRequest& board) {
    checkOperation(platform::host().roomForFiles(filesStillToOpen(pages, board)),
                   runSite::openFiles);
}

} // namespace qm
