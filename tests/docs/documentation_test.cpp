// The man page and the reference list every failure location the program
// defines, each with its step, so a sysop can decode any "Runtime error"
// line, and every option the help names.
#include "run/arguments.h"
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

TEST(Documentation, TheReferenceGivesEveryLocation) {
    const std::string readme = sourceFile("docs/reference.md");
    for (const auto& entry : siteTable()) {
        EXPECT_NE(readme.find("| " + locationText(entry.site) + " |"), std::string::npos)
            << entry.step;
    }
}

// The options as --help spells them.
std::vector<std::string> optionsInHelp() {
    std::vector<std::string> options;
    const std::string help = usageText();
    for (std::size_t at = help.find("--"); at != std::string::npos; at = help.find("--", at + 2)) {
        const std::size_t end =
            help.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-", at + 2);
        const std::string option = help.substr(at, end - at);
        if (std::find(options.begin(), options.end(), option) == options.end()) {
            options.push_back(option);
        }
    }
    return options;
}

TEST(Documentation, TheManPageAndTheReferenceDescribeEveryOption) {
    const auto options = optionsInHelp();
    EXPECT_GE(options.size(), 8u);
    const std::string page = sourceFile("docs/qmrank.1");
    const std::string reference = sourceFile("docs/reference.md");
    for (const auto& option : options) {
        std::string roff; // "--dry-run" as the man page spells it
        for (const char c : option) {
            roff += c == '-' ? std::string("\\-") : std::string(1, c);
        }
        const char* const macros[] = {".B ", ".BI ", ".BR "}; // bold, alone or first
        const bool described = std::any_of(std::begin(macros), std::end(macros), [&](auto macro) {
            return page.find(macro + roff) != std::string::npos;
        });
        EXPECT_TRUE(described) << option << " in the man page";
        EXPECT_NE(reference.find(option), std::string::npos) << option << " in the reference";
    }
}

} // namespace
} // namespace qm
