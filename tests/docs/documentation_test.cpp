// The man page and the reference list every failure location the program
// defines, each with the site table's words for its step, so a sysop can
// decode any "Runtime error" line, and every option the help names.
#include "documents.h"
#include "run/arguments.h"
#include "run/sites.h"

#include <gtest/gtest.h>
#include <regex>
#include <sstream>

namespace qm {
namespace {

// Words as a reader sees them: without Markdown's backquotes or roff's
// escaped hyphens.
std::vector<std::string> wordsOf(std::string text) {
    for (std::size_t at; (at = text.find("\\-")) != std::string::npos;) {
        text.erase(at, 1);
    }
    std::erase(text, '`');
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) {
        words.push_back(word);
    }
    return words;
}

using Rows = std::vector<std::pair<std::string, std::vector<std::string>>>;

// The rows of a Markdown table ("| 0001:0001 | opening `PLAYER.QM` |") or of
// the man page's list (".TP", ".B 0001:0001", "opening PLAYER.QM").
Rows rowsOf(const std::string& part) {
    Rows rows;
    std::istringstream lines(part);
    const std::regex markdown("\\|\\s*([0-9A-F]{4}:[0-9A-F]{4})\\s*\\|(.*)\\|\\s*");
    const std::regex roff("\\.B ([0-9A-F]{4}:[0-9A-F]{4})");
    std::smatch m;
    for (std::string line; std::getline(lines, line);) {
        if (std::regex_match(line, m, markdown)) {
            rows.emplace_back(m[1], wordsOf(m[2]));
        } else if (std::regex_match(line, m, roff)) {
            rows.emplace_back(m[1], std::vector<std::string>{});
        } else if (!rows.empty() && !line.starts_with(".") && !line.starts_with("|")) {
            for (auto& word : wordsOf(line)) {
                rows.back().second.push_back(word);
            }
        }
    }
    return rows;
}

// Every table of failure locations, wherever it lives, is the site table word
// for word; the man page holds one, and so does README or a page of docs/.
TEST(Documentation, EveryTableOfLocationsIsTheSiteTableWordForWord) {
    Rows expected;
    for (const auto& entry : siteTable()) {
        expected.emplace_back(locationText(entry.site), wordsOf(entry.step));
    }
    bool manPage = false, markdown = false;
    for (const auto& part : test::markedParts("failure locations")) {
        SCOPED_TRACE(part.document.string());
        const Rows rows = rowsOf(part.text);
        ASSERT_EQ(rows.size(), expected.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i], expected[i]);
        }
        (part.document.extension() == ".md" ? markdown : manPage) = true;
    }
    EXPECT_TRUE(manPage) << "docs/qmrank.1 has no table marked \"table: failure locations\"";
    EXPECT_TRUE(markdown) << "no Markdown document has a table marked \"table: failure locations\"";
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
    const std::string page = test::sourceFile("docs/qmrank.1");
    const std::string reference = test::sourceFile("docs/reference.md");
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
