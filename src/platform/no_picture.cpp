// A build without the renderer (the Windows build): --png is refused on
// the command line, so no run asks for a picture.
#include "platform/renderer.h"

#include "platform/codes.h"

namespace qm::platform {

bool picturesBuilt() {
    return false;
}

void preparePictures() {}

Result rendererLoaded() {
    return Result{code::GeneralFailure};
}

void startPicture(std::string) {}

Result takePicture(std::string_view ansi, std::vector<std::byte>& png) {
    return renderPicture(ansi, png);
}

Result renderPicture(std::string_view, std::vector<std::byte>&) {
    return Result{code::GeneralFailure};
}

} // namespace qm::platform
