// Text in ANSI colours rendered as a PNG, by the ANSI art renderer
// libansilove: 80 columns in the 80 x 25 VGA font, 8-pixel character cells,
// blink shown as blink rather than as bright backgrounds (no iCE colours),
// as a VGA text screen shows it. A build without the library has no
// pictures.
#pragma once

#include "platform/codes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qm::platform {

bool picturesBuilt();

// Starts making the renderer ready, beside the run, for a picture to come.
void preparePictures();

// Waits for the renderer's load, started or not, and tells why it cannot be
// used, as renderPicture would (its codes and words), or success: it is
// ready.
Result rendererLoaded();

// Starts rendering ansi beside the run; takePicture waits for the result, or
// renders ansi itself when nothing was started.
void startPicture(std::string ansi);
Result takePicture(std::string_view ansi, std::vector<std::byte>& png);

// 0 and the PNG's bytes in png, or the failure: file not found when the
// library cannot be found at run time, too many open files when it is there
// but no descriptor was left to open it (or a library it needs), and when
// the loader stopped on the way (a library it needs missing, an address
// space too small to map them) the code of what it met with its words as
// the detail; a general failure otherwise.
Result renderPicture(std::string_view ansi, std::vector<std::byte>& png);

} // namespace qm::platform
