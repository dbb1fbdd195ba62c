// The system calls a static site (--site DIR) is built with: the history
// read line by line, the pages as DIR holds them now, a new directory
// beside DIR filled and swapped in. Each call only does what it says and
// answers as the system did; what is made, kept and refused is decided by
// the caller (report/site_build.cpp), the same on every system and in the
// dry run.
#pragma once

#include "platform/codes.h"
#include "platform/page_names.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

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
    // Where the site is built beside and swapped in: DIR, or where DIR
    // leads when it is a link, so that the link and what a web server
    // finds through it stay.
    std::string place;
    // The directory place lies in, and whether this user may make a
    // directory there (and rename place).
    FileKind parent = FileKind::Directory;
    bool parentWritable = true;
    // The names place holds: "name", "name/" for a directory (not through a
    // link), and inside players/ "players/name".
    std::vector<std::string> entries;
    // Directories beside place by the name of a build (".qmrank-XXXXXX-site"),
    // each with its names as entries gives them, and how long ago it was
    // last changed, in seconds.
    struct Build {
        std::string path;
        std::vector<std::string> entries;
        std::int64_t age = 0;
    };
    std::vector<Build> builds;
};

// The name the site's build directory has beside DIR, after a beside name.
inline constexpr char BuildSuffix[] = "-site";

class SiteCalls {
  public:
    virtual ~SiteCalls() = default;
    virtual SiteFacts look(const std::string& dir, std::span<const std::string> others) = 0;
    // Hands each line of the history to line, without its line end, reading
    // the file once from its start; tonight: the run's own line, which a
    // view appends to what it reads, as it appends nothing to the file. A
    // line longer than longest is passed over, never held whole.
    virtual Result readLines(const std::string& path, std::string_view tonight, std::size_t longest,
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
    // Holds a break off from here until breaksFree, so that the build
    // directory is removed or swapped in before a break ends the run,
    // where the system can hold it off (not on Windows).
    virtual void holdBreaks() {}
    virtual void breaksFree() {}
};

// The calls of the running process.
SiteCalls& systemSiteCalls();

} // namespace qm::platform
