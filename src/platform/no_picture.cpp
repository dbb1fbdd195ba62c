// A build without the renderer (the Windows build): --png is refused on
// the command line, so no run asks for a picture.
#include "platform/picture.h"

namespace qm::platform {

bool picturesBuilt() {
    return false;
}

void preparePictures() {}

std::uint8_t renderPicture(std::string_view, std::vector<std::byte>&) {
    return 162;
}

} // namespace qm::platform
