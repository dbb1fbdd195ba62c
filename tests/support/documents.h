// The parts of the documentation that tests hold against the code: each is
// marked where it lives (README.md, a Markdown page under docs/ or the man
// page) by a comment line "table: WHAT" just before it, so that it can move
// from one document to another.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qm::test {

struct MarkedPart {
    std::filesystem::path document; // relative to the source tree
    std::string text;               // the lines after the marker, up to a blank line or .PP
};

// Every part marked "table: what" in the documents.
std::vector<MarkedPart> markedParts(const std::string& what);

// A file of the source tree, by its path relative to the tree's root.
std::string sourceFile(const std::filesystem::path& name);

} // namespace qm::test
