// The bulletin as a picture (--png FILE): rankings.ans as a VGA text screen
// shows it, rendered to PNG and written whole like the pages.
#pragma once

#include "failure/sites.h"

#include <string>

namespace qm {

inline constexpr char PictureFile[] = "the --png FILE";

// Whether this build can make pictures at all.
bool picturesBuilt();

// Before the game changes: looks at where the picture goes, and what
// writing it would meet ends the run there.
void checkPicture(const std::string& path);

// Before the game changes, once the files the run needs are known to fit
// under the limit of open files: waits for the renderer's load, and a
// renderer that cannot be used ends the run there.
void awaitRenderer();

// Starts rendering the coloured report, while the pages are written.
void startPicture(const std::string& ansi);

// Takes the PNG of the coloured report (rendering it now if it was not
// started) and replaces path with it; a failure ends the run at the step
// that met it.
void writePicture(const std::string& ansi, const std::string& path);

} // namespace qm
