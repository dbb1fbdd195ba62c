// The bulletin beside the reports, for the web: an HTML page (--html FILE)
// and UTF-8 text (--utf8 FILE), each written whole once the run's own files
// are complete.
#pragma once

#include "failure/sites.h"
#include "report/layout.h"

#include <string>
#include <vector>

namespace qm {

// How the site table names the files, which the command line names.
inline constexpr char HtmlPageFile[] = "the --html FILE";
inline constexpr char Utf8PageFile[] = "the --utf8 FILE";

// The files asked for on the command line; an empty name asks for none.
struct PageRequest {
    std::string html;
    std::string utf8;
};

// Before the game changes: looks at where each page asked for goes, and
// what writing it would meet ends the run there.
void checkPages(const PageRequest& request);

// Writes each page asked for through the current host; a failure ends the
// run at that page's own location.
void writePages(const std::vector<Line>& bulletin, const PageRequest& request);

} // namespace qm
