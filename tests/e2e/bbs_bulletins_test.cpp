// The bulletins for BBS packages, judged from outside: the @X file as
// libansilove's PCBoard loader draws it is pixel for pixel rankings.ans drawn
// by its ANSI loader with iCE colours; the Ctrl-A and pipe-code files, read
// by a decoder made from the packages' published code tables
// (tests/scripts/bulletin_grid.py), are the grid a terminal emulator (pyte)
// shows of rankings.ans; the UTF-8 ANSI is rankings.ans through the CP437
// table; the fragment, inside another page's layout, shows rankings.txt in
// headless Chromium; and no byte of a name ever acts as a code.
#include "png_pixels.h"
#include "program.h"
#include "report/cp437.h"
#include "report_text.h"
#include "terminal.h"
#include "test_world.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace qm {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path Python = "/usr/bin/python3";
const fs::path GridScript = fs::path(QMRANK_SOURCE_DIR) / "tests/scripts/bulletin_grid.py";

fs::path browser() {
    const char* chosen = std::getenv("QMRANK_BROWSER");
    return chosen != nullptr ? fs::path(chosen) : fs::path("/usr/bin/chromium-headless-shell");
}

bool havePyte() {
    return test::runProgram(Python, ".", test::withArguments({"-c", "import pyte"})).status == 0;
}

bool haveAnsilove() {
    return std::system("command -v ansilove >/dev/null 2>&1") == 0;
}

// The bulletins of one run, each under the name a package looks for.
const std::vector<std::string> AllBulletins = {
    "--ctrl-a",     "rankings.msg", "--pipe-codes",     "rankings.asc",    "--pcboard",
    "rankings.pcb", "--utf8-ansi",  "rankings.utf8ans", "--html-fragment", "rankings.html"};

std::vector<std::string> withBulletins(std::vector<std::string> arguments) {
    arguments.insert(arguments.end(), AllBulletins.begin(), AllBulletins.end());
    return arguments;
}

// The screen a caller is shown of file, as the script's grid: rows of
// [byte, foreground, background, blink].
json gridOf(const fs::path& dir, const std::string& kind, const std::string& file) {
    const auto result = test::runProgram(
        Python, dir, test::withArguments({GridScript.string(), kind, (dir / file).string()}));
    EXPECT_EQ(result.status, 0) << kind << " " << file << ": " << result.err;
    return result.status == 0 ? json::parse(result.out) : json::array();
}

std::vector<std::pair<std::string, world::World>> worlds() {
    return {{"demo", world::demoWorld()},
            {"random 1", world::randomWorld(1)},
            {"random 2", world::randomWorld(2)},
            {"random 7", world::randomWorld(7)},
            {"heaviest", world::heaviestWorld()}};
}

std::string readText(const fs::path& path) {
    return test::textOf(test::readFile(path));
}

TEST(Bulletins, CtrlAPipeAndAtXCodesShowTheGridATerminalShowsOfRankingsAns) {
    ASSERT_TRUE(havePyte()) << "python3-pyte is missing: scripts/install-deps installs it";
    for (const auto& [what, world] : worlds()) {
        for (const bool movement : {false, true}) {
            SCOPED_TRACE(what + (movement ? " with --movement" : ""));
            test::TempDir dir;
            world.writeTo(dir.path());
            const auto run = test::runQmrankIn(
                dir.path(),
                test::withArguments(withBulletins(movement ? std::vector<std::string>{"--movement"}
                                                           : std::vector<std::string>{})));
            ASSERT_EQ(run.status, 0) << run.out << run.err;
            const json terminal = gridOf(dir.path(), "ansi", "rankings.ans");
            ASSERT_GT(terminal.size(), 7u);
            // With the movement column the UTF-8 ANSI is what the terminal
            // is shown; without, it must be rankings.ans itself.
            const json shown = gridOf(dir.path(), "utf8-ansi", "rankings.utf8ans");
            if (movement) {
                EXPECT_NE(shown, terminal) << "no movement column";
            } else {
                EXPECT_EQ(shown, terminal);
            }
            EXPECT_EQ(gridOf(dir.path(), "ctrl-a", "rankings.msg"), shown);
            EXPECT_EQ(gridOf(dir.path(), "pipe", "rankings.asc"), shown);
            EXPECT_EQ(gridOf(dir.path(), "pcboard", "rankings.pcb"), shown);
        }
    }
}

TEST(Bulletins, OneColourChangedInAFileChangesItsGrid) {
    ASSERT_TRUE(havePyte()) << "python3-pyte is missing: scripts/install-deps installs it";
    test::TempDir dir;
    world::demoWorld().writeTo(dir.path());
    ASSERT_EQ(test::runQmrankIn(dir.path(), test::withArguments(withBulletins({}))).status, 0);
    const json terminal = gridOf(dir.path(), "ansi", "rankings.ans");
    // The title's bright cyan made bright green.
    const struct {
        const char* kind;
        const char* file;
        std::string cyan, green;
    } cases[] = {{"ctrl-a", "rankings.msg",
                  "\x01"
                  "C",
                  "\x01"
                  "G"},
                 {"pipe", "rankings.asc", "|11", "|10"},
                 {"pcboard", "rankings.pcb", "@X0B", "@X0A"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(gridOf(dir.path(), c.kind, c.file), terminal);
        auto text = readText(dir / c.file);
        const auto at = text.find(c.cyan);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, c.cyan.size(), c.green);
        test::writeBytes(dir / "changed", test::bytesOf(text));
        EXPECT_NE(gridOf(dir.path(), c.kind, "changed"), terminal);
    }
}

TEST(Bulletins, AtXCodesDrawnByLibansiloveAreRankingsAnsWithIceColours) {
    if (!haveAnsilove()) {
        GTEST_SKIP() << "the ansilove command (Debian package ansilove) is not installed";
    }
    for (const auto& [what, world] : worlds()) {
        SCOPED_TRACE(what);
        test::TempDir dir;
        world.writeTo(dir.path());
        ASSERT_EQ(test::runQmrankIn(dir.path(), test::withArguments({"--pcboard", "bulletin.pcb"}))
                      .status,
                  0);
        const auto draw = [&](std::vector<std::string> arguments, const char* picture) {
            arguments.insert(arguments.begin(), "-q");
            arguments.insert(arguments.end(), {"-o", picture});
            const auto drawn =
                test::runProgram("ansilove", dir.path(), test::withArguments(arguments));
            EXPECT_EQ(drawn.status, 0) << drawn.err;
            return test::decodePng(dir / picture);
        };
        const auto ansi = draw({"-i", "-t", "ans", "rankings.ans"}, "ansi.png");
        const auto pcboard = draw({"-t", "pcb", "bulletin.pcb"}, "pcboard.png");
        EXPECT_GT(ansi.height, 16u * 7);
        EXPECT_TRUE(ansi == pcboard) << "the @X bulletin is drawn otherwise";
    }
}

// Each byte of rankings.ans through the CP437 table, but for its colour
// sequences (ESC [ ... m) and line ends, which stay as they are.
std::string throughCp437(const std::string& ansi) {
    std::string text;
    for (std::size_t at = 0; at < ansi.size();) {
        if (ansi.compare(at, 2, "\x1b[") == 0) {
            const auto end = ansi.find('m', at);
            text += ansi.substr(at, end + 1 - at);
            at = end + 1;
        } else if (ansi.compare(at, 2, "\r\n") == 0) {
            text += "\r\n";
            at += 2;
        } else {
            text += cp437Glyph(static_cast<std::uint8_t>(ansi[at++]));
        }
    }
    return text;
}

// The demo, with ships whose names together hold every byte from 1 to 255
// (the codes' own |, @ and Ctrl-A among them), and some that would be codes
// or markup if they went in as they are.
world::World everyByteWorld() {
    auto world = world::demoWorld();
    int player = 50;
    for (int first = 1; first <= 255; first += 40, ++player) {
        std::string name;
        for (int b = first; b < std::min(first + 40, 256); ++b) {
            name += static_cast<char>(b);
        }
        setShipName(world.rankedPlayer(player, 1000 * player), name);
    }
    for (const char* name : {"|04|20red|CL@X4F@USER@", "%CL%PA%PW %UN %IP %DFx%",
                             "\x01R\x01"
                             "1\x01N\x03"
                             "4<b>&amp;",
                             "||| @@@ \x01\x01\x01"}) {
        setShipName(world.rankedPlayer(player, 1000 * player), name);
        ++player;
    }
    return world;
}

TEST(Bulletins, TheUtf8AnsiIsRankingsAnsThroughTheCp437Table) {
    for (auto [what, world] : worlds()) {
        SCOPED_TRACE(what);
        test::TempDir dir;
        world.writeTo(dir.path());
        ASSERT_EQ(
            test::runQmrankIn(dir.path(), test::withArguments({"--utf8-ansi", "r.utf8ans"})).status,
            0);
        EXPECT_EQ(readText(dir / "r.utf8ans"),
                  throughCp437(readText(dir / "rankings.ans")) + "\x1b[0m");
    }
    test::TempDir dir;
    everyByteWorld().writeTo(dir.path());
    ASSERT_EQ(
        test::runQmrankIn(dir.path(), test::withArguments({"--utf8-ansi", "r.utf8ans"})).status, 0);
    EXPECT_EQ(readText(dir / "r.utf8ans"),
              throughCp437(readText(dir / "rankings.ans")) + "\x1b[0m");
}

// What a name's byte, followed by next on the screen's line, must be written
// as in each file of codes, as the reference's table says; any other byte as
// itself. In the Ctrl-A file a Ctrl-A is written as Ctrl-A A, which shows it.
std::uint8_t lookAlike(const std::string& kind, std::uint8_t byte, std::uint8_t next) {
    const bool acts = byte == 0 || (byte >= 7 && byte <= 15) || byte == 24 || byte == 26 ||
                      byte == 27 || byte == 127;
    if (byte == 1 && kind == "ctrl-a") {
        return 1;
    }
    if (acts || byte == 1 || byte == 3) {
        return 254;
    }
    if (byte == '@' && kind != "pipe") {
        return 166;
    }
    if (byte == '|' && kind == "pipe") {
        return 179;
    }
    const bool letterOrDigit = next < 128 && std::isalnum(next) != 0;
    if (byte == '%' && kind == "pipe" && (letterOrDigit || next == '#')) {
        return 171;
    }
    return byte;
}

// PC colours of the tests' own terminal model's rendition.
json cellOf(const test::Cell& cell, std::uint8_t byte) {
    const int pcOfAnsi[] = {0, 4, 2, 6, 1, 5, 3, 7};
    const auto& shown = cell.shown;
    const int foreground =
        (shown.foreground < 0 ? 7 : pcOfAnsi[shown.foreground]) + (shown.bold ? 8 : 0);
    const int background = shown.background < 0 ? 0 : pcOfAnsi[shown.background];
    return json::array({byte, foreground, background, shown.blink});
}

TEST(Bulletins, EveryByteOfANameShowsAsAGlyphAndNoneAsACode) {
    test::TempDir dir;
    everyByteWorld().writeTo(dir.path());
    ASSERT_EQ(test::runQmrankIn(dir.path(), test::withArguments(withBulletins({}))).status, 0);
    // rankings.ans as the tests' own terminal model reads it, which takes a
    // name's bytes as characters.
    const auto screen = test::screenOf(readText(dir / "rankings.ans"));
    for (const auto& [kind, file] : std::vector<std::pair<std::string, std::string>>{
             {"ctrl-a", "rankings.msg"}, {"pipe", "rankings.asc"}, {"pcboard", "rankings.pcb"}}) {
        SCOPED_TRACE(kind);
        json expected = json::array();
        for (const auto& line : screen) {
            json row = json::array();
            for (std::size_t at = 0; at < line.size(); ++at) {
                const char next = at + 1 < line.size() ? line[at + 1].byte : '\r';
                row.push_back(
                    cellOf(line[at], lookAlike(kind, static_cast<std::uint8_t>(line[at].byte),
                                               static_cast<std::uint8_t>(next))));
            }
            while (!row.empty() && row.back() == json::array({32, 7, 0, false})) {
                row.erase(row.size() - 1);
            }
            expected.push_back(row);
        }
        while (!expected.empty() && expected.back().empty()) {
            expected.erase(expected.size() - 1);
        }
        const json decoded = gridOf(dir.path(), kind, file);
        ASSERT_EQ(decoded.size(), expected.size());
        for (std::size_t row = 0; row < expected.size(); ++row) {
            EXPECT_EQ(decoded[row], expected[row]) << "row " << row;
        }
    }
}

// The fragment inside another site's layout, as a web interface inserts
// it: the text of its pre and the page's own title and heading.
std::string layoutWith(const std::string& fragment) {
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>The BBS"
           "</title></head><body><header><h1>The BBS</h1></header><main>\n" +
           fragment +
           "</main><pre id=\"result\"></pre><script>document.getElementById('result').textContent "
           "= JSON.stringify({"
           "text: document.querySelector('main pre').innerText, title: document.title,"
           "heading: document.querySelector('h1').innerText,"
           "colour: getComputedStyle(document.querySelector('main pre span')).color}).replace("
           "/[^\\x20-\\x7e]|[<>&]/g, c => '\\\\u' + c.charCodeAt(0).toString(16).padStart(4, "
           "'0'));</script></body></html>\n";
}

TEST(Bulletins, TheFragmentInALayoutShowsRankingsTxtAndNothingOfAPage) {
    ASSERT_TRUE(fs::exists(browser()))
        << browser() << " is missing: scripts/install-deps chromium-headless-shell installs it";
    for (const auto& [what, world] : std::vector<std::pair<std::string, world::World>>{
             {"demo", world::demoWorld()}, {"every byte", everyByteWorld()}}) {
        SCOPED_TRACE(what);
        test::TempDir dir;
        world.writeTo(dir.path());
        ASSERT_EQ(
            test::runQmrankIn(dir.path(), test::withArguments({"--html-fragment", "fragment.html"}))
                .status,
            0);
        const std::string fragment = readText(dir / "fragment.html");
        EXPECT_TRUE(fragment.starts_with("<!-- Drennavar Player Rankings -->\n"));
        std::string lower = fragment;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](char c) { return static_cast<char>(std::tolower(c)); });
        for (const char* tag : {"<html", "<head", "<body", "<title", "<!doctype"}) {
            EXPECT_EQ(lower.find(tag), std::string::npos) << tag;
        }
        test::writeBytes(dir / "layout.html", test::bytesOf(layoutWith(fragment)));
        const auto shown =
            test::runProgram(browser(), dir.path(),
                             test::withArguments({"--no-sandbox", "--dump-dom",
                                                  "file://" + (dir / "layout.html").string()}));
        ASSERT_EQ(shown.status, 0) << shown.err;
        const std::string open = "<pre id=\"result\">";
        const auto start = shown.out.find(open);
        const auto end = shown.out.find("</pre>", start);
        ASSERT_TRUE(start != std::string::npos && end != std::string::npos) << shown.out;
        const json page =
            json::parse(shown.out.substr(start + open.size(), end - start - open.size()));
        EXPECT_EQ(page["text"].get<std::string>(),
                  test::utf8OfReport(readText(dir / "rankings.txt")));
        EXPECT_EQ(page["title"], "The BBS") << "the layout's own title";
        EXPECT_EQ(page["heading"], "The BBS");
        EXPECT_EQ(page["colour"], "rgb(170, 170, 170)") << "the grey of the blinking heading";
    }
}

TEST(Bulletins, TheDryRunShowsOneWithoutTouchingTheGame) {
    test::TempDir real, dry;
    world::demoWorld().writeTo(real.path());
    world::demoWorld().writeTo(dry.path());
    ASSERT_EQ(
        test::runQmrankIn(real.path(), test::withArguments({"--ctrl-a", "rankings.msg"})).status,
        0);
    const auto before = test::snapshot(dry.path());
    const auto shown = test::runQmrankIn(
        dry.path(), test::withArguments({"--dry-run", "--ctrl-a", "/dev/stdout"}));
    ASSERT_EQ(shown.status, 0) << shown.err;
    EXPECT_EQ(shown.out, readText(real / "rankings.msg") + readText(real / "rankings.txt"));
    EXPECT_TRUE(shown.err.ends_with("; nothing was written but the pages asked for.\n"))
        << shown.err;
    EXPECT_EQ(test::snapshot(dry.path()), before);
}

} // namespace
} // namespace qm
