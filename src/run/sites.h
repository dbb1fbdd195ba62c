// Every place where a file operation's result is tested, with what it tests
// in words: the one table that the documentation checks, the fault walk and
// the dry run's explanation of a failure read.
#pragma once

#include "failure/failure.h"
#include "platform/host.h"

#include <cstddef>
#include <optional>
#include <span>

namespace qm {

struct SiteEntry {
    Site site;
    std::optional<platform::Operation> operation; // none: no file operation of a host
    const char* file;                             // the file it works on
    std::size_t progressLinesBefore;              // console lines a run has written by then
    const char* step;                             // in words, for a sysop
};

// The files of the league's sites, as the site table names them.
inline constexpr const char* LeagueBoxFile = "the --league-packet DIR";
inline constexpr const char* LeagueKeyFile = "the --league-key KEYFILE";

std::span<const SiteEntry> siteTable();

// The entry of a site, or nothing for a site that is not in the table.
const SiteEntry* findSite(Site site);

} // namespace qm
