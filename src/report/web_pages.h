// The bulletin beside the reports, for the web and for each BBS package: an
// HTML page (--html FILE), UTF-8 text (--utf8 FILE), Ctrl-A codes (--ctrl-a
// FILE), pipe codes (--pipe-codes FILE), @X codes (--pcboard FILE), UTF-8
// ANSI (--utf8-ansi FILE) and an HTML fragment (--html-fragment FILE), each
// written whole once the run's own files are complete.
#pragma once

#include "failure/sites.h"
#include "report/layout.h"

#include <span>
#include <string>
#include <vector>

namespace qm {

// How the site table names the files, which the command line names.
inline constexpr char HtmlPageFile[] = "the --html FILE";
inline constexpr char Utf8PageFile[] = "the --utf8 FILE";
inline constexpr char CtrlAPageFile[] = "the --ctrl-a FILE";
inline constexpr char PipeCodesPageFile[] = "the --pipe-codes FILE";
inline constexpr char PcboardPageFile[] = "the --pcboard FILE";
inline constexpr char Utf8AnsiPageFile[] = "the --utf8-ansi FILE";
inline constexpr char HtmlFragmentPageFile[] = "the --html-fragment FILE";

// The files asked for on the command line; an empty name asks for none.
struct PageRequest {
    std::string html;
    std::string utf8;
    std::string ctrlA;
    std::string pipeCodes;
    std::string pcboard;
    std::string utf8Ansi;
    std::string htmlFragment;
};

// One kind of page: the option that asks for it, where its name is held,
// the site its write fails at, the site its look before the game changes
// fails at, and the site table's name for its file, and what renders it
// from the bulletin's lines. In the order they are written.
struct PageKind {
    const char* option; // "--html"
    std::string PageRequest::*file;
    Site site;
    Site checkSite;
    const char* siteFile; // HtmlPageFile
    std::string (*render)(const std::vector<Line>& bulletin);
};
std::span<const PageKind> pageKinds();

// Whether any page is asked for.
bool anyPage(const PageRequest& request);

// Before the game changes: looks at where each page asked for goes, and
// what writing it would meet ends the run at the page's check site.
void checkPages(const PageRequest& request);

// Writes each page asked for through the current host; a failure ends the
// run at that page's own location.
void writePages(const std::vector<Line>& bulletin, const PageRequest& request);

} // namespace qm
