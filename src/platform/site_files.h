// The system calls a static site (--site DIR) is built with: the history
// read line by line, the pages as DIR holds them now, a new directory
// beside DIR filled and swapped in. Each call only does what it says and
// answers as the system did; what is made, kept and refused is decided by
// the caller (report/site_build.cpp), the same on every system and in the
// dry run.
#pragma once

#include "platform/codes.h"
#include "platform/page_names.h"

#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace qm::platform {

// What DIR is, as the system found it.
struct SiteFacts {
    FileKind reached = FileKind::None; // through any links
    // The game's directory is DIR or lies inside it: swapping DIR would
    // move the game.
    bool holdsGame = false;
    // DIR holds a file by a name of the game's files or reports, in any
    // case: a game directory, or one a run could take for it.
    bool gameFileInside = false;
    // One of the other files the run writes (the history, a page, the
    // picture) lies inside DIR, where the swap would take it away.
    bool otherInside = false;
};

class SiteCalls {
  public:
    virtual ~SiteCalls() = default;
    virtual SiteFacts look(const std::string& dir, std::span<const std::string> others) = 0;
    // Hands each line of the history to line, without its line end, reading
    // the file once from its start; tonight: the run's own line, which a
    // view appends to what it reads, as it appends nothing to the file.
    virtual Result readLines(const std::string& path, std::string_view tonight,
                             const std::function<void(std::string_view)>& line) = 0;
    // The bytes of a file in DIR as it is, or a failure (2: there is none).
    virtual Result readFile(const std::string& path, std::string& bytes) = 0;
    virtual Result makeDirectory(const std::string& path) = 0;
    // Makes a new file (never an existing one) with bytes, synced.
    virtual Result writeFile(const std::string& path, std::string_view bytes) = 0;
    // Gives to the file from a second name, to: its bytes and time stamp.
    virtual Result keepFile(const std::string& from, const std::string& to) = 0;
    // Puts the directory built in the place of dir, at once where the
    // system can exchange two names, and leaves what dir was (if anything)
    // under the name built.
    virtual Result swapIn(const std::string& built, const std::string& dir) = 0;
    // Removes a directory and all in it; no failure comes of it.
    virtual void removeTree(const std::string& dir) = 0;
    // A name for the directory built beside dir: its own, not one there now.
    virtual std::string besideDirectory(const std::string& dir) = 0;
};

// The calls of the running process.
SiteCalls& systemSiteCalls();

} // namespace qm::platform
