// A report file as the UTF-8 views must show it: each line with every byte
// as its CP437 glyph, ending in LF instead of CR LF.
#pragma once

#include "report/cp437.h"

#include <string>

namespace qm::test {

inline std::string utf8OfReport(const std::string& report) {
    std::string lines;
    for (std::size_t at = 0, end; (end = report.find("\r\n", at)) != std::string::npos;
         at = end + 2) {
        lines += utf8FromCp437(report.substr(at, end - at)) + "\n";
    }
    return lines;
}

} // namespace qm::test
