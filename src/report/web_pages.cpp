#include "report/web_pages.h"

#include "platform/host.h"
#include "report/html.h"

namespace qm {

namespace {

void replace(const std::string& path, const std::string& text, Site site) {
    checkOperation(platform::host().replaceWhole(path, std::as_bytes(std::span(text))), site);
}

} // namespace

void checkPages(const PageRequest& request) {
    if (!request.html.empty()) {
        checkOperation(platform::host().checkReplace(request.html), reportSite::checkHtml);
    }
    if (!request.utf8.empty()) {
        checkOperation(platform::host().checkReplace(request.utf8), reportSite::checkUtf8);
    }
}

// A page is rendered only when it is asked for: a plain run builds none.
void writePages(const std::vector<Line>& bulletin, const PageRequest& request) {
    if (!request.html.empty()) {
        replace(request.html, htmlPage(bulletin), reportSite::replaceHtml);
    }
    if (!request.utf8.empty()) {
        replace(request.utf8, utf8Text(bulletin), reportSite::replaceUtf8);
    }
}

} // namespace qm
