#include "report/picture.h"

#include "platform/host.h"
#include "platform/renderer.h"

namespace qm {

bool picturesBuilt() {
    return platform::picturesBuilt();
}

void preparePicture() {
    platform::preparePictures();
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
