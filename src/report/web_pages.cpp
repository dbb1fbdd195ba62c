#include "report/web_pages.h"

#include "platform/host.h"
#include "report/bbs_codes.h"
#include "report/html.h"

#include <algorithm>

namespace qm {

namespace {

const PageKind Kinds[] = {
    {"--html", &PageRequest::html, reportSite::replaceHtml, reportSite::checkHtml, HtmlPageFile,
     htmlPage},
    {"--utf8", &PageRequest::utf8, reportSite::replaceUtf8, reportSite::checkUtf8, Utf8PageFile,
     utf8Text},
    {"--ctrl-a", &PageRequest::ctrlA, reportSite::replaceCtrlA, reportSite::checkCtrlA,
     CtrlAPageFile, ctrlAText},
    {"--pipe-codes", &PageRequest::pipeCodes, reportSite::replacePipeCodes,
     reportSite::checkPipeCodes, PipeCodesPageFile, pipeCodeText},
    {"--pcboard", &PageRequest::pcboard, reportSite::replacePcboard, reportSite::checkPcboard,
     PcboardPageFile, pcboardText},
    {"--utf8-ansi", &PageRequest::utf8Ansi, reportSite::replaceUtf8Ansi, reportSite::checkUtf8Ansi,
     Utf8AnsiPageFile, utf8AnsiText},
    {"--html-fragment", &PageRequest::htmlFragment, reportSite::replaceHtmlFragment,
     reportSite::checkHtmlFragment, HtmlFragmentPageFile, htmlFragment},
};

} // namespace

std::span<const PageKind> pageKinds() {
    return Kinds;
}

bool anyPage(const PageRequest& request) {
    return std::any_of(std::begin(Kinds), std::end(Kinds),
                       [&](const PageKind& kind) { return !(request.*kind.file).empty(); });
}

void checkPages(const PageRequest& request) {
    for (const auto& kind : Kinds) {
        if (const std::string& path = request.*kind.file; !path.empty()) {
            checkOperation(platform::host().checkReplace(path), kind.checkSite);
        }
    }
}

// A page is rendered only when it is asked for: a plain run builds none.
void writePages(const std::vector<Line>& bulletin, const PageRequest& request) {
    for (const auto& kind : Kinds) {
        const std::string& path = request.*kind.file;
        if (!path.empty()) {
            const std::string text = kind.render(bulletin);
            checkOperation(platform::host().replaceWhole(path, std::as_bytes(std::span(text))),
                           kind.site);
        }
    }
}

} // namespace qm
