/*
 * Cuts marked passages out of the documentation so that tests can compare them with the code.
 * markedParts takes each name from documents(), reads the file through sourceFile, and collects
 * lines after a marker until endsPart says stop. Files are read again at each call; only the
 * source directory is shared.
 */
#include "documents.h"

#include "test_world.h"

#include <algorithm>

namespace qm::test {

namespace {

const std::filesystem::path SourceDir = QMRANK_SOURCE_DIR;

std::vector<std::filesystem::path> documents() {
    std::vector<std::filesystem::path> names{"README.md", "docs/qmrank.1"};
    for (const auto& entry : std::filesystem::directory_iterator(SourceDir / "docs")) {
        if (entry.path().extension() == ".md") {
            names.push_back(std::filesystem::relative(entry.path(), SourceDir));
        }
    }
    // Directory order is unspecified, so the pages found are sorted; the two fixed names stay in
    // front.
    std::sort(names.begin() + 2, names.end());
    return names;
}

bool endsPart(const std::string& line) {
    return line.empty() || line == ".PP" || line.starts_with(".SH");
}

} // namespace

std::string sourceFile(const std::filesystem::path& name) {
    const auto bytes = readFile(SourceDir / name);
    return {bytes.begin(), bytes.end()};
}

std::vector<MarkedPart> markedParts(const std::string& what) {
    const std::string markers[] = {"<!-- table: " + what + " -->", ".\\\" table: " + what};
    std::vector<MarkedPart> parts;
    for (const auto& name : documents()) {
        const std::string text = sourceFile(name);
        for (const auto& marker : markers) {
            // The newline belongs to the search, so a marker with more text after it on its line
            // does not match.
            for (std::size_t at = text.find(marker + "\n"); at != std::string::npos;
                 at = text.find(marker + "\n", at + 1)) {
                MarkedPart part{name, ""};
                std::size_t line = at + marker.size() + 1;
                // A last line without a newline is not taken.
                for (std::size_t end; (end = text.find('\n', line)) != std::string::npos;
                     line = end + 1) {
                    const std::string content = text.substr(line, end - line);
                    if (endsPart(content)) {
                        break;
                    }
                    part.text += content + "\n";
                }
                parts.push_back(part);
            }
        }
    }
    return parts;
}

} // namespace qm::test
