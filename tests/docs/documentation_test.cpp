// The man page and the reference list every failure location the program
// defines, each with the site table's words for its step, so a sysop can
// decode any "Runtime error" line, and every option the help names.
#include "documents.h"
#include "run/arguments.h"
#include "run/sites.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>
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

// The man page's SYNOPSIS names every option --help names, so that a reader
// of the first screen knows of each.
TEST(Documentation, TheManPageSynopsisNamesEveryOption) {
    const std::string page = test::sourceFile("docs/qmrank.1");
    const std::size_t start = page.find(".SH SYNOPSIS\n");
    ASSERT_NE(start, std::string::npos) << "docs/qmrank.1 has no SYNOPSIS";
    const std::string synopsis = page.substr(start, page.find("\n.SH ", start + 1) - start);
    std::set<std::string> named; // the options as a reader sees them
    for (const auto& word : wordsOf(synopsis)) {
        for (std::size_t at = word.find("--"); at != std::string::npos;
             at = word.find("--", at + 2)) {
            const std::size_t end =
                word.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-", at + 2);
            named.insert(word.substr(at, end - at));
        }
    }
    const auto options = optionsInHelp();
    EXPECT_GE(options.size(), 8u);
    for (const auto& option : options) {
        if (option == "--") {
            continue; // the end of the options, no option itself
        }
        EXPECT_TRUE(named.contains(option)) << option << " is not in the SYNOPSIS";
    }
}

// Text as a reader compares it: words one space apart, in lower case (the
// help's FILE is the man page's italic file).
std::string flattened(const std::string& text) {
    std::string flat;
    for (const auto& word : wordsOf(text)) {
        flat += (flat.empty() ? "" : " ") + word;
    }
    std::transform(flat.begin(), flat.end(), flat.begin(), [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return flat;
}

// The forms of the command as the help's usage gives them, one each.
std::vector<std::string> usageForms() {
    const std::string help = usageText();
    std::istringstream lines(help.substr(0, help.find("\n\n")));
    std::vector<std::string> forms;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("usage: ")) {
            line.erase(0, 7);
        }
        const bool first = line.find_first_not_of(' ') == line.find("qmrank");
        if (first || forms.empty()) {
            forms.emplace_back();
        }
        forms.back() += " " + line;
    }
    for (auto& form : forms) {
        form = flattened(form);
    }
    return forms;
}

// The man page's SYNOPSIS as man shows it, one form a line: a font macro's
// arguments (quoted ones whole) run together for .RB, .BR, .IR and .RI, one
// space apart for .B and .I; .br starts the next form.
std::vector<std::string> synopsisForms(const std::string& page) {
    const std::size_t start = page.find(".SH SYNOPSIS\n");
    std::istringstream lines(page.substr(start, page.find("\n.SH ", start + 1) - start));
    std::vector<std::string> forms(1);
    std::string line;
    std::getline(lines, line);
    for (; std::getline(lines, line);) {
        if (line == ".br") {
            forms.emplace_back();
            continue;
        }
        std::string shown = line;
        if (line.starts_with(".")) {
            const std::size_t space = line.find(' ');
            const std::string macro = line.substr(0, space);
            const bool together = macro.size() == 3;
            std::vector<std::string> arguments;
            const std::regex argument("\"([^\"]*)\"|(\\S+)");
            const std::string rest = space == std::string::npos ? "" : line.substr(space);
            for (std::sregex_iterator at(rest.begin(), rest.end(), argument), end; at != end;
                 ++at) {
                arguments.push_back((*at)[1].matched ? (*at)[1].str() : (*at)[2].str());
            }
            shown.clear();
            for (const auto& a : arguments) {
                shown += (together || shown.empty() ? "" : " ") + a;
            }
        }
        forms.back() += " " + shown;
    }
    for (auto& form : forms) {
        form = flattened(form);
    }
    return forms;
}

// The SYNOPSIS says exactly what the program takes: its forms are the
// help's usage, option for option and in the same order.
TEST(Documentation, TheManPageSynopsisIsTheHelpsUsage) {
    const auto usage = usageForms();
    ASSERT_EQ(usage.size(), 4u) << "the usage has the run, the dry run, the explanations, the help";
    EXPECT_EQ(synopsisForms(test::sourceFile("docs/qmrank.1")), usage);
}

#ifndef _WIN32
// At 80 columns man never breaks an option across lines with a hyphen.
TEST(Documentation, TheManPageNeverHyphenatesAnOption) {
    const std::string page = std::string(QMRANK_SOURCE_DIR) + "/docs/qmrank.1";
    if (std::system("command -v man >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "no man on this machine";
    }
    FILE* const shown =
        ::popen(("MANWIDTH=80 LC_ALL=C man -l '" + page + "' 2>/dev/null | col -b").c_str(), "r");
    ASSERT_NE(shown, nullptr);
    std::string text;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, shown)) > 0;) {
        text.append(buffer, got);
    }
    ASSERT_EQ(::pclose(shown), 0);
    ASSERT_NE(text.find("SYNOPSIS"), std::string::npos);
    const std::regex broken("--[a-z]+-\n");
    EXPECT_FALSE(std::regex_search(text, broken)) << text;
}
#endif

// The folders each folder of src/ may include, as the developers' guide
// states it: "`main/`, ..., may include every other folder; `run/` includes ...;
// `platform/` includes only itself".
struct IncludeRules {
    std::map<std::string, std::set<std::string>> allowed; // folder: folders it may include
    std::set<std::string> everywhere;                     // files every folder may include
    std::set<std::string> exempt;                         // files the rules leave out
    std::set<std::string> alone; // folders that include "only" themselves, not even those
};

IncludeRules includeRules(const std::vector<std::string>& folders) {
    const std::string guide = test::sourceFile("docs/developing.md");
    const std::string start = "- Includes go down the layers only:";
    const std::size_t at = guide.find(start);
    EXPECT_NE(at, std::string::npos) << "docs/developing.md states no include directions";
    std::string text =
        guide.substr(at + start.size(), guide.find("\n- ", at + 1) - at - start.size());
    text = std::regex_replace(text, std::regex("\\s+"), " ");
    IncludeRules rules;
    const std::regex quoted("`([^`]+)`");
    const std::regex clauseEnd(";|\\.( |$)"); // "failure.h" goes on
    for (std::sregex_token_iterator c(text.begin(), text.end(), clauseEnd, -1), none; c != none;
         ++c) {
        const std::string clause = *c;
        if (clause.find_first_not_of(' ') == std::string::npos) {
            continue;
        }
        const std::size_t verb = clause.find(" include");
        if (verb == std::string::npos) {
            ADD_FAILURE() << "a clause without 'include': " << clause;
            continue;
        }
        std::vector<std::string> subjects, objects;
        const std::string before = clause.substr(0, verb), after = clause.substr(verb);
        for (std::sregex_iterator q(before.begin(), before.end(), quoted), end; q != end; ++q) {
            const std::string name = (*q)[1];
            if (name.ends_with("/")) {
                subjects.push_back(name.substr(0, name.size() - 1));
            } else {
                rules.exempt.insert(name);
            }
        }
        for (std::sregex_iterator q(after.begin(), after.end(), quoted), end; q != end; ++q) {
            objects.push_back((*q)[1]);
        }
        if (clause.find("every folder may include") != std::string::npos) {
            rules.everywhere.insert(objects.begin(), objects.end());
            continue;
        }
        for (const auto& subject : subjects) {
            auto& allowed = rules.allowed[subject];
            if (after.find("only itself") != std::string::npos) {
                rules.alone.insert(subject);
            }
            if (after.find("every other folder") != std::string::npos) {
                allowed.insert(folders.begin(), folders.end());
            }
            for (const auto& object : objects) {
                allowed.insert(object.substr(0, object.find('/')));
            }
        }
    }
    return rules;
}

TEST(Documentation, EveryIncludeGoesTheWayTheDevelopersGuideSays) {
    const std::filesystem::path src = std::filesystem::path(QMRANK_SOURCE_DIR) / "src";
    std::vector<std::string> folders;
    for (const auto& entry : std::filesystem::directory_iterator(src)) {
        if (entry.is_directory()) {
            folders.push_back(entry.path().filename().string());
        }
    }
    const IncludeRules rules = includeRules(folders);
    for (const auto& folder : folders) {
        EXPECT_TRUE(rules.allowed.contains(folder)) << "the guide says nothing of " << folder;
    }
    const std::regex include("#include \"(([a-z]+)/[^\"]+)\"");
    // Every include of the program's own headers names its folder from src/,
    // so that none can slip past the rules above as "../report/text.h".
    const std::regex unnamed("#include \"(([^a-z\"][^\"]*)|([a-z_]+\\.h))\"");
    std::size_t checked = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(src)) {
        const auto relative = std::filesystem::relative(entry.path(), src);
        if (!entry.is_regular_file() || rules.exempt.contains(relative.filename().string())) {
            continue;
        }
        const std::string folder = relative.begin()->string();
        const std::string text = test::sourceFile(std::filesystem::path("src") / relative);
        for (std::sregex_iterator i(text.begin(), text.end(), unnamed), end; i != end; ++i) {
            ADD_FAILURE() << relative.string() << " includes " << (*i)[1]
                          << " by a path that does not start at src/";
        }
        for (std::sregex_iterator i(text.begin(), text.end(), include), end; i != end; ++i) {
            const std::string target = (*i)[2];
            const bool allowed =
                target == folder ||
                (!rules.alone.contains(folder) && rules.everywhere.contains((*i)[1])) ||
                (rules.allowed.contains(folder) && rules.allowed.at(folder).contains(target));
            EXPECT_TRUE(allowed) << relative.string() << " includes " << (*i)[1];
            ++checked;
        }
    }
    EXPECT_GT(checked, 100u);
}

} // namespace
} // namespace qm
