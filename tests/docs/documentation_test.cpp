// The man page and README list every failure location the program defines,
// each with its step, so a sysop can decode any "Runtime error" line.
#include "run/sites.h"
#include "test_world.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

std::string sourceFile(const char* name) {
    const auto bytes = test::readFile(std::filesystem::path(QMRANK_SOURCE_DIR) / name);
    return {bytes.begin(), bytes.end()};
}

TEST(Documentation, TheManPageGivesEveryLocationWithItsStep) {
    const std::string page = sourceFile("docs/qmrank.1");
    for (const auto& entry : siteTable()) {
        const std::string item = ".B " + locationText(entry.site) + "\n" + entry.step + "\n";
        EXPECT_NE(page.find(item), std::string::npos) << item;
    }
}

TEST(Documentation, TheReadmeGivesEveryLocation) {
    const std::string readme = sourceFile("README.md");
    for (const auto& entry : siteTable()) {
        EXPECT_NE(readme.find("| " + locationText(entry.site) + " |"), std::string::npos)
            << entry.step;
    }
}

} // namespace
} // namespace qm
