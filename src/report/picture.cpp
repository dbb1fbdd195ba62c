#include "report/picture.h"

#include "platform/host.h"
#include "platform/renderer.h"

namespace qm {

bool picturesBuilt() {
    return platform::picturesBuilt();
}

void checkPicture(const std::string& path) {
    checkOperation(platform::host().checkReplace(path), reportSite::checkPicture);
}

// Started only now, so that the loader's descriptors never meet the run's
// own under a limit of open files, and waited for at once.
void awaitRenderer() {
    platform::preparePictures();
    checkOperation(platform::rendererLoaded(), reportSite::loadRenderer);
}

void startPicture(const std::string& ansi) {
    platform::startPicture(ansi);
}

void writePicture(const std::string& ansi, const std::string& path) {
    std::vector<std::byte> png;
    checkOperation(platform::takePicture(ansi, png), reportSite::renderPicture);
    checkOperation(platform::host().replaceWhole(path, png), reportSite::replacePicture);
}

} // namespace qm
