#include "report/web_pages.h"

#include "platform/host.h"
#include "report/html.h"

namespace qm {

namespace {

void replace(const std::string& path, const std::string& text, Site site) {
    if (path.empty()) {
        return;
    }
    checkOperation(platform::host().replaceWhole(path, std::as_bytes(std::span(text))), site);
}

} // namespace

void writePages(const std::vector<Line>& bulletin, const PageRequest& request) {
    replace(request.html, htmlPage(bulletin), reportSite::replaceHtml);
    replace(request.utf8, utf8Text(bulletin), reportSite::replaceUtf8);
}

} // namespace qm
