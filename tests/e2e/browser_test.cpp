// The web page as a person sees it in a real browser (headless Chromium):
// the visible text is rankings.txt line for line with every byte of a name
// as its CP437 glyph; each character has the colours, on black, that a
// terminal gives it in rankings.ans, and blinks where it blinks there,
// except for a reader who asked for less motion; a name's bytes never
// become markup of their own; and the --utf8 text is the page's text. The
// title is the game's name and "Player Rankings"; on a phone's 390 pixels
// the table scrolls in its own box, its columns aligned, and the page
// itself never scrolls sideways.
#include "program.h"
#include "report/cp437.h"
#include "report_text.h"
#include "terminal.h"
#include "test_world.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace qm {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

fs::path browser() {
    const char* chosen = std::getenv("QMRANK_BROWSER");
    return chosen != nullptr ? fs::path(chosen) : fs::path("/usr/bin/chromium-headless-shell");
}

// Loads page.html in a frame and reads, for each character of its <pre>,
// the colours and animation the browser computed; the result goes into
// the DOM as JSON with every character outside printable ASCII escaped.
const char Probe[] = R"(<!DOCTYPE html>
<html><body><iframe id="page" src="page.html"></iframe><pre id="result"></pre><script>
const frame = document.getElementById('page');
frame.onload = () => {
  const d = frame.contentDocument, w = d.defaultView, pre = d.querySelector('pre');
  const lines = [[]];
  const walk = node => {
    for (const child of node.childNodes) {
      if (child.nodeType !== Node.TEXT_NODE) { walk(child); continue; }
      const s = w.getComputedStyle(child.parentElement);
      for (const c of child.data) {
        if (c === '\n') lines.push([]);
        else lines[lines.length - 1].push([c, s.color, s.backgroundColor, s.animationName]);
      }
    }
  };
  walk(pre);
  const result = {
    text: pre.innerText, title: d.title, lines,
    page: w.getComputedStyle(d.body).backgroundColor,
    elements: [...pre.querySelectorAll('*')].map(e => e.tagName + ' ' + e.children.length),
  };
  document.getElementById('result').textContent = JSON.stringify(result).replace(
    /[^\x20-\x7e]|[<>&]/g, c => '\\u' + c.charCodeAt(0).toString(16).padStart(4, '0'));
};
</script></body></html>
)";

// Loads page.html in a frame as wide as a phone held upright, and reads how
// wide the page and its table are, and where each line's characters begin,
// relative to its first.
const char NarrowProbe[] = R"(<!DOCTYPE html>
<html><body style="margin:0"><iframe id="page" src="page.html" width="390" height="844"
style="border:0"></iframe><pre id="result"></pre><script>
const frame = document.getElementById('page');
frame.onload = () => {
  const d = frame.contentDocument, pre = d.querySelector('pre');
  const starts = [];
  const walk = node => {
    for (const child of node.childNodes) {
      if (child.nodeType !== Node.TEXT_NODE) { walk(child); continue; }
      for (let i = 0; i < child.data.length; ++i) {
        if (child.data[i] === '\n') { starts.push([]); continue; }
        if (!starts.length) starts.push([]);
        const r = d.createRange();
        r.setStart(child, i);
        r.setEnd(child, i + 1);
        starts[starts.length - 1].push(r.getBoundingClientRect().left);
      }
    }
  };
  walk(pre);
  const left = pre.getBoundingClientRect().left;
  const result = {
    pageWidth: d.documentElement.scrollWidth, viewWidth: d.documentElement.clientWidth,
    boxWidth: pre.clientWidth, tableWidth: pre.scrollWidth,
    overflow: frame.contentWindow.getComputedStyle(pre).overflowX,
    starts: starts.map(line => line.map(x => Math.round((x - left) * 100) / 100)),
  };
  document.getElementById('result').textContent = JSON.stringify(result);
};
</script></body></html>
)";

json rendered(const fs::path& dir, bool reducedMotion, const char* probe = Probe) {
    test::writeBytes(dir / "probe.html", test::bytesOf(probe));
    std::vector<std::string> arguments = {"--no-sandbox", "--allow-file-access-from-files",
                                          "--dump-dom", "file://" + (dir / "probe.html").string()};
    if (reducedMotion) {
        arguments.insert(arguments.begin(), "--force-prefers-reduced-motion");
    }
    const auto result = test::runProgram(browser(), dir, test::withArguments(arguments));
    EXPECT_EQ(result.status, 0) << result.err;
    const std::string open = "<pre id=\"result\">";
    const auto start = result.out.find(open);
    const auto end = result.out.find("</pre>", start);
    if (start == std::string::npos || end == std::string::npos) {
        ADD_FAILURE() << "no result in the dumped page: " << result.out.substr(0, 400);
        return json::object();
    }
    return json::parse(result.out.substr(start + open.size(), end - start - open.size()));
}

// The CSS colour of a PC colour on a VGA screen.
std::string vga(int colour) {
    static const int Rgb[16][3] = {{0, 0, 0},     {0, 0, 170},    {0, 170, 0},    {0, 170, 170},
                                   {170, 0, 0},   {170, 0, 170},  {170, 85, 0},   {170, 170, 170},
                                   {85, 85, 85},  {85, 85, 255},  {85, 255, 85},  {85, 255, 255},
                                   {255, 85, 85}, {255, 85, 255}, {255, 255, 85}, {255, 255, 255}};
    const auto& c = Rgb[colour];
    return "rgb(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " +
           std::to_string(c[2]) + ")";
}

// What the terminal shows as colours of the PC screen: its default is grey
// on black, and bold brightens the foreground.
std::string foregroundOf(const test::Shown& shown) {
    const int pcOfAnsi[] = {0, 4, 2, 6, 1, 5, 3, 7};
    return vga((shown.foreground < 0 ? 7 : pcOfAnsi[shown.foreground]) + (shown.bold ? 8 : 0));
}

std::string backgroundOf(const test::Shown& shown) {
    const int pcOfAnsi[] = {0, 4, 2, 6, 1, 5, 3, 7};
    return vga(shown.background < 0 ? 0 : pcOfAnsi[shown.background]);
}

// The demo, with ships whose names together hold every byte from 1 to 255,
// and one whose name would be markup and an entity if it went in as it is.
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
    setShipName(world.rankedPlayer(player, 1000), "<b>Bold</b> &amp; <i x=\"");
    return world;
}

void expectShownAsOnTheTerminal(const world::World& world) {
    test::TempDir dir;
    world.writeTo(dir.path());
    const auto run = test::runQmrankIn(
        dir.path(), test::withArguments({"--html", "page.html", "--utf8", "page.txt"}));
    ASSERT_EQ(run.status, 0) << run.out;
    const auto readText = [&](const char* name) {
        const auto bytes = test::readFile(dir / name);
        return std::string(bytes.begin(), bytes.end());
    };
    const auto screen = test::screenOf(readText("rankings.ans"));
    const std::string plain = test::utf8OfReport(readText("rankings.txt"));

    for (const bool reducedMotion : {false, true}) {
        SCOPED_TRACE(reducedMotion ? "with reduced motion" : "with motion");
        const json page = rendered(dir.path(), reducedMotion);
        ASSERT_TRUE(page.contains("lines"));
        EXPECT_EQ(page["text"].get<std::string>(), plain);
        EXPECT_EQ(page["text"].get<std::string>(), readText("page.txt")) << "the --utf8 text";
        EXPECT_EQ(page["title"].get<std::string>(), "Drennavar Player Rankings");
        EXPECT_EQ(page["page"], "rgb(0, 0, 0)");
        for (const auto& element : page["elements"]) {
            EXPECT_EQ(element, "SPAN 0") << "markup that is not the page's own";
        }
        auto lines = page["lines"];
        ASSERT_EQ(lines.back().size(), 0u);
        lines.erase(lines.size() - 1);
        ASSERT_EQ(lines.size(), screen.size());
        std::size_t blinking = 0;
        for (std::size_t l = 0; l < screen.size(); ++l) {
            ASSERT_EQ(lines[l].size(), screen[l].size()) << "line " << l;
            for (std::size_t c = 0; c < screen[l].size(); ++c) {
                const auto& cell = screen[l][c];
                const auto& shown = lines[l][c];
                SCOPED_TRACE("line " + std::to_string(l) + ", column " + std::to_string(c));
                EXPECT_EQ(shown[0], std::string(cp437Glyph(static_cast<std::uint8_t>(cell.byte))));
                EXPECT_EQ(shown[1], foregroundOf(cell.shown));
                EXPECT_EQ(shown[2], backgroundOf(cell.shown));
                EXPECT_EQ(shown[3], cell.shown.blink && !reducedMotion ? "blink" : "none");
                blinking += cell.shown.blink;
            }
        }
        EXPECT_GT(blinking, 0u) << "the heading blinks somewhere";
    }
}

TEST(Browser, TheDemoPageShowsWhatTheTerminalShows) {
    ASSERT_TRUE(fs::exists(browser()))
        << browser() << " is missing: scripts/install-deps chromium-headless-shell installs it";
    expectShownAsOnTheTerminal(world::demoWorld());
}

TEST(Browser, OnAPhoneTheTableScrollsInItsOwnBoxWithItsColumnsAligned) {
    ASSERT_TRUE(fs::exists(browser()))
        << browser() << " is missing: scripts/install-deps chromium-headless-shell installs it";
    test::TempDir dir;
    everyByteWorld().writeTo(dir.path());
    ASSERT_EQ(test::runQmrankIn(dir.path(), test::withArguments({"--html", "page.html"})).status,
              0);
    const json page = rendered(dir.path(), false, NarrowProbe);
    ASSERT_TRUE(page.contains("starts"));
    EXPECT_EQ(page["pageWidth"], page["viewWidth"]) << "the page scrolls sideways";
    EXPECT_LE(page["viewWidth"].get<int>(), 390);
    EXPECT_GT(page["tableWidth"].get<int>(), page["boxWidth"].get<int>())
        << "the table is wider than a phone, so its box scrolls";
    EXPECT_EQ(page["overflow"], "auto");
    // Every character starts where its column starts on every other line
    // (a glyph from a fallback font as wide as the rest), and each column
    // further right than the one before.
    const auto& lines = page["starts"];
    std::vector<double> columns; // where each column starts, as first seen
    std::size_t checked = 0;
    for (std::size_t l = 0; l < lines.size(); ++l) {
        for (std::size_t c = 0; c < lines[l].size(); ++c) {
            const double x = lines[l][c].get<double>() - lines[l][0].get<double>();
            if (c == columns.size()) {
                columns.push_back(x);
                EXPECT_TRUE(c == 0 || x > columns[c - 1]) << "column " << c;
                continue;
            }
            EXPECT_NEAR(x, columns[c], 0.05) << "line " << l << ", column " << c;
            ++checked;
        }
    }
    EXPECT_GT(checked, 1000u);
}

TEST(Browser, EveryByteOfANameShowsAsItsGlyph) {
    ASSERT_TRUE(fs::exists(browser()))
        << browser() << " is missing: scripts/install-deps chromium-headless-shell installs it";
    expectShownAsOnTheTerminal(everyByteWorld());
}

} // namespace
} // namespace qm
