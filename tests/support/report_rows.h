// The rows of a rankings.txt, read as a sysop reads them: rank, value, the
// ship's name and its "#number", team and type.
#pragma once

#include <cstdint>
#include <regex>
#include <string>
#include <vector>

namespace qm::test {

struct ReportRow {
    int rank = 0;
    int player = 0;
    std::int64_t value = 0;
    std::string name; // as rankings.txt holds it (CP437)
    std::string team; // NONE or the team's number
    std::string type; // FED, ROM or KLNG
};

inline std::vector<ReportRow> reportRows(const std::string& report) {
    std::vector<ReportRow> rows;
    const std::regex row(R"(^ *(\d+) +(-?\d+) +(.*) #(\d+) +(NONE|-?\d+)  (FED|ROM|KLNG)$)");
    for (std::size_t at = 0, end; (end = report.find("\r\n", at)) != std::string::npos;
         at = end + 2) {
        const std::string line = report.substr(at, end - at);
        std::smatch m;
        if (std::regex_match(line, m, row)) {
            rows.push_back({std::stoi(m[1]), std::stoi(m[4]), std::stoll(m[2]), m[3], m[5], m[6]});
        }
    }
    return rows;
}

} // namespace qm::test
