// The pages of the static site (--site DIR), each a string of its own,
// rendered from the history read back and tonight's board: index.html,
// players/N.html, feed.atom and board.json. A page holds only what its own
// subject decides, so that a night that changes nothing for a player gives
// that player's page byte for byte as it was.
#pragma once

#include "report/layout.h"
#include "report/movement.h"
#include "report/site_history.h"

#include <functional>
#include <string>
#include <vector>

namespace qm {

// Tonight's board as the web page shows it, each name a link to its
// player's page, the movement beside it, and the periods' boards.
std::string siteIndex(const std::vector<ListEntry>& entries, const Baseline& before,
                      const SiteHistory& history);

// One player number's story: its names night by night, its rank and value
// drawn in SVG, its nights on the board, best and latest.
std::string playerPage(std::int32_t player, const Story& story,
                       const std::vector<std::string>& times);

// An Atom feed, one entry a night for the last FeedNights nights, newest
// first, each with an ID that never changes: a tag URI of the game's name
// and the night's time; the feed's own ID is of the game's name alone.
inline constexpr std::size_t FeedNights = 60;
std::string siteFeed(const SiteHistory& history);

// The latest night's rows as door leaderboards read them.
std::string boardJson(const SiteHistory& history);

// Where a player's page is within the site.
std::string playerPageName(std::int32_t player);

// Every page of the site, by its name within DIR ('/' between names), one
// at a time, so that only one player's page is held at once.
void eachSitePage(const std::vector<ListEntry>& entries, const Baseline& before,
                  const SiteHistory& history,
                  const std::function<void(const std::string&, const std::string&)>& page);

} // namespace qm
