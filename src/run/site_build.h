// The static site (--site DIR) built whole from the history once the run's
// line is in it: every page is made in a new directory beside DIR, a page
// whose bytes are those DIR holds now is kept as it is (its bytes and time
// stamp, so that mirrors and caches see only what changed), and the new
// directory is swapped in for DIR, so that a web server serves one night or
// the next, never a mix. The steps are decided here, the same on every
// system and in the dry run; the calls only make them.
#pragma once

#include "failure/sites.h"
#include "platform/site_files.h"
#include "report/layout.h"
#include "report/movement.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qm {

inline constexpr char SiteDirectory[] = "the --site DIR";

// What DIR is refused with, or nothing: a game's directory or one that holds
// it, one that holds a file by a game file's name, one that holds another of
// the run's files, one that holds anything the site does not write (the
// swap would take it away: the site needs a directory of its own), anything
// that is not a directory (or missing), and a DIR whose parent is missing,
// no directory, or one this user may not make a directory in (refused
// here, before the game changes, not once the build fails).
struct SiteRefusal {
    std::uint8_t code = 0;
    std::string strangers; // what DIR holds that the site does not write, in words
};
std::optional<SiteRefusal> siteRefused(const platform::SiteFacts& facts);

// Whether name (as SiteFacts::entries gives it) is one the site writes:
// index.html, feed.atom, board.json, players/ and players/N.html.
bool siteWrites(std::string_view name);

// An earlier build left beside DIR (a run ended by a failed allocation, a
// kill, a power cut) is removed when it is surely a build's: by its name,
// holding nothing the site does not write, and untouched for this long, far
// longer than any build takes.
inline constexpr std::int64_t StaleBuildSeconds = 3600;
std::vector<std::string> staleBuilds(const platform::SiteFacts& facts);

// Ends the run at the site's first location when DIR is refused, before
// anything of the game is changed.
void checkSite(platform::SiteCalls& calls, const std::string& dir,
               std::span<const std::string> others);

// What a build did, page by page, by their names within DIR.
struct SiteBuilt {
    std::vector<std::string> written; // new or changed
    std::vector<std::string> kept;    // as DIR held them
    std::vector<std::string> removed; // earlier builds left beside DIR
};

// Builds the site from the history at historyPath (tonight: the run's own
// line, with its LF); others: the run's other files, none of which may lie
// inside DIR. A failure ends the run at the site's location with DIR as it
// was.
SiteBuilt buildSite(platform::SiteCalls& calls, const std::string& dir,
                    const std::string& historyPath, const std::string& tonight,
                    std::span<const std::string> others, const std::vector<ListEntry>& entries,
                    const Baseline& before);

} // namespace qm
