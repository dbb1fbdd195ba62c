#include "report/site_pages.h"

#include "report/cp437.h"
#include "report/html.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <limits>

namespace qm {

namespace {

using nlohmann::json;

constexpr std::uint8_t Grey = 7;

std::string number(std::int64_t value) {
    return std::to_string(value);
}

// The site's own style beside the bulletin's: the same palette and font,
// tables and links in the bulletin's colours.
std::string siteStyle() {
    return pageStyle() +
           "body{color:#aaaaaa;font:16px/1.25 \"DejaVu Sans Mono\",Consolas,\"Courier New\","
           "monospace;padding:0 1em 1em}"
           "h1,h2{color:#ffff55;font-size:1em;margin:1.5em 0 .5em}"
           "a{color:#55ffff}"
           ".board{display:flex;overflow-x:auto}.board pre{padding-right:0}"
           "table{border-collapse:collapse}"
           "th{color:#ff55ff;text-align:right;padding:0 .75em}"
           "td{text-align:right;padding:0 .75em;white-space:nowrap}"
           "td.name,th.name{text-align:left}"
           "svg{display:block;width:100%;max-width:48em;height:10em;background:#000;"
           "border:1px solid #555555}"
           "polyline{fill:none;stroke-width:2;stroke-linecap:round;vector-effect:non-scaling-"
           "stroke}"
           ".rank{stroke:#55ff55}.value{stroke:#ffff55}";
}

std::string pageHead(const std::string& title, const std::string& up) {
    return "<!DOCTYPE html>\n"
           "<html lang=\"en\">\n"
           "<head>\n"
           "<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<title>" +
           htmlEscaped(title) +
           "</title>\n"
           "<link rel=\"alternate\" type=\"application/atom+xml\" href=\"" +
           up +
           "feed.atom\">\n"
           "<style>" +
           siteStyle() + "</style>\n</head>\n<body>\n";
}

std::string siteTitle() {
    return std::string(GameName) + " " + BulletinTitle;
}

// A line of the bulletin, with the name in a row's first line a link.
std::string boardLine(const Line& line, std::uint8_t& attribute, const std::string& cell,
                      std::int32_t player) {
    std::string html;
    for (const auto& span : line) {
        attribute = span.attribute.value_or(attribute);
        const auto at = cell.empty() ? std::string::npos : span.text.find(cell);
        if (at == std::string::npos) {
            if (!span.text.empty()) {
                html += spanHtml(attribute, span.text);
            }
            continue;
        }
        const auto name = cell.find_first_not_of(' ');
        html += spanHtml(attribute, span.text.substr(0, at + name));
        html += "<a href=\"" + playerPageName(player) + "\">" +
                spanHtml(attribute, cell.substr(name)) + "</a>";
        html += spanHtml(attribute, span.text.substr(at + cell.size()));
    }
    return html + '\n';
}

// The bulletin as rankings.txt shows it, and beside it the movement, line
// for line, so that the board's own text is the bulletin's.
std::string boardHtml(const std::vector<ListEntry>& entries, const Baseline& before) {
    std::string board, moves;
    std::uint8_t attribute = Grey;
    const auto heading = headingLines();
    for (std::size_t at = 0; at < heading.size(); ++at) {
        board += boardLine(heading[at], attribute, "", 0);
        moves += at + 2 == heading.size()
                     ? spanHtml(heading[at].front().attribute.value_or(Grey), "  Move")
                 : at + 1 == heading.size() ? spanHtml(Grey, "  #**#")
                                            : "";
        moves += '\n';
    }
    for (const auto& entry : entries) {
        if (!hasRow(entry)) {
            continue;
        }
        const auto rows = rowLines(entry);
        const std::string cell = nameCell(shipName(entry.record), entry.player);
        for (std::size_t at = 0; at < rows.size(); ++at) {
            board += boardLine(rows[at], attribute, at == 0 ? cell : "", entry.player);
            if (at == 0) {
                const auto movement = movementOf(previousRankOf(before, entry.player), entry.rank);
                moves += spanHtml(movementColour(movement), "  " + movementText(movement));
            }
            moves += '\n';
        }
    }
    return "<div class=\"board\"><pre id=\"board\">\n" + board + "</pre><pre id=\"move\">\n" +
           moves + "</pre></div>\n";
}

std::string nameHtml(const std::string& utf8) {
    return htmlEscaped(utf8);
}

std::string playerLink(std::int32_t player, const std::string& up) {
    return "<a href=\"" + up + playerPageName(player) + "\">#" + number(player) + "</a>";
}

std::string periodTable(const char* id, const char* title, const std::vector<PeriodRow>& rows,
                        bool allTime) {
    std::string html =
        std::string("<h2>") + title + "</h2>\n<table id=\"" + id +
        "\">\n<thead><tr><th>Player</th><th class=\"name\">Name</th>"
        "<th>Best rank</th><th>Best value</th>" +
        (allTime ? "<th>Nights on the board</th>" : "<th>Latest rank</th><th>Latest value</th>") +
        "<th>Latest night</th></tr></thead>\n<tbody>\n";
    for (const auto& row : rows) {
        html += "<tr><td>" + playerLink(row.player, "") + "</td><td class=\"name\">" +
                nameHtml(row.name) + "</td><td>" + number(row.bestRank) + "</td><td>" +
                number(row.bestValue) + "</td>" +
                (allTime ? "<td>" + number(static_cast<std::int64_t>(row.nights)) + "</td>"
                         : "<td>" + number(row.latestRank) + "</td><td>" + number(row.latestValue) +
                               "</td>") +
                "<td>" + htmlEscaped(row.latestTime) + "</td></tr>\n";
    }
    return html + "</tbody>\n</table>\n";
}

// A chart's points: x the night from the player's first, y as given; an
// SVG whose y grows downwards draws rank 1 at the top.
std::string chart(const char* id, const char* kind, const Story& story, bool values) {
    const std::uint32_t first = story.points.front().night;
    const std::uint32_t width = std::max<std::uint32_t>(1, story.points.back().night - first);
    std::int64_t low = std::numeric_limits<std::int64_t>::max();
    std::int64_t high = std::numeric_limits<std::int64_t>::min();
    std::string points;
    for (const auto& point : story.points) {
        const std::int64_t y = values ? point.value : point.rank;
        low = std::min(low, y);
        high = std::max(high, y);
        points += (points.empty() ? "" : " ") + number(point.night - first) + "," + number(y);
    }
    const std::int64_t lowest = low, highest = high;
    if (!values) {
        low = 1; // the top of the board
    }
    // A margin of a twentieth of the range (at least one) keeps the line
    // off the box's edges, a flat one too.
    const std::int64_t margin = std::max<std::int64_t>(1, (high - low) / 20);
    low -= margin;
    high += margin;
    // Values grow upwards: the drawing is turned over, and its box with it.
    const std::string top = number(values ? -high : low);
    std::string svg = std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" id=\"") + id +
                      "\" viewBox=\"-0.5 " + top + " " + number(width + 1) + " " +
                      number(high - low) + "\" preserveAspectRatio=\"none\" role=\"img\">" +
                      "<title>" + (values ? "Value" : "Rank") + " by night, from " +
                      number(values ? highest : lowest) + " at the top to " +
                      number(values ? lowest : highest) + " at the bottom</title>";
    svg += values ? "<g transform=\"scale(1,-1)\">" : "<g>";
    svg += std::string("<polyline class=\"") + kind + "\" points=\"" + points + "\"/>";
    return svg + "</g></svg>\n<p>" + (values ? "Highest " : "Best ") +
           number(values ? highest : lowest) + " at the top, " + (values ? "lowest " : "worst ") +
           number(values ? lowest : highest) + " at the bottom, " +
           number(story.points.back().night - first + 1) +
           " nights from the first on the board to the latest.</p>\n";
}

// The names the number had, run by run, and what each change may mean.
std::string namesTable(const Story& story, const std::vector<std::string>& times) {
    std::string html = "<table id=\"names\">\n<thead><tr><th class=\"name\">From</th>"
                       "<th class=\"name\">To</th><th>Nights</th><th class=\"name\">Name</th>"
                       "<th class=\"name\">Note</th></tr></thead>\n<tbody>\n";
    for (std::size_t start = 0; start < story.points.size();) {
        std::size_t end = start + 1;
        while (end < story.points.size() && story.points[end].name == story.points[start].name) {
            ++end;
        }
        std::string note = "first on the board";
        if (start > 0) {
            const auto off = story.points[start].night - story.points[start - 1].night - 1;
            note = off == 0 ? "renamed"
                            : "after " + number(off) + " night" + (off == 1 ? "" : "s") +
                                  " off the board: renamed, or the slot taken by another player";
        }
        html += "<tr><td class=\"name\">" + htmlEscaped(times[story.points[start].night]) +
                "</td><td class=\"name\">" + htmlEscaped(times[story.points[end - 1].night]) +
                "</td><td>" + number(static_cast<std::int64_t>(end - start)) +
                "</td><td class=\"name\">" + nameHtml(story.names[story.points[start].name]) +
                "</td><td class=\"name\">" + note + "</td></tr>\n";
        start = end;
    }
    return html + "</tbody>\n</table>\n";
}

// The tag URI's authority: the game's name in lower case, letters and
// digits only.
std::string tagAuthority() {
    std::string name;
    for (const char c : std::string_view(GameName)) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            name += c;
        } else if (c >= 'A' && c <= 'Z') {
            name += static_cast<char>(c - 'A' + 'a');
        }
    }
    return name;
}

std::string moverText(const Mover& mover) {
    return mover.name + " #" + number(mover.player);
}

std::string newsText(const NightNews& news, bool first) {
    if (first) {
        return "The first night of the history.";
    }
    std::string text;
    const auto list = [&text](const char* heading, const std::vector<Mover>& movers, bool places) {
        if (movers.empty()) {
            return;
        }
        text += text.empty() ? "" : " ";
        text += heading;
        for (std::size_t at = 0; at < movers.size(); ++at) {
            const Mover& mover = movers[at];
            text += (at == 0 ? " " : ", ") + moverText(mover);
            if (places) {
                text += (mover.places > 0 ? " up " : " down ") +
                        number(std::abs(static_cast<std::int64_t>(mover.places))) + " to " +
                        number(mover.rank);
            } else {
                text += " at " + number(mover.rank);
            }
        }
        text += ".";
    };
    list("Moved:", news.movers, true);
    list("New:", news.joined, false);
    list("Left:", news.left, false);
    return text.empty() ? "No change on the board." : text;
}

} // namespace

std::string playerPageName(std::int32_t player) {
    return "players/" + number(player) + ".html";
}

std::string siteIndex(const std::vector<ListEntry>& entries, const Baseline& before,
                      const SiteHistory& history) {
    std::string html = pageHead(siteTitle(), "");
    html += "<h1>" + htmlEscaped(siteTitle()) + "</h1>\n";
    if (!history.times.empty()) {
        html += "<p>Tonight: <span id=\"tonight\">" + htmlEscaped(history.times.back()) +
                "</span>. <a href=\"feed.atom\">Feed</a>, <a href=\"board.json\">board.json</a>"
                ".</p>\n";
    }
    html += boardHtml(entries, before);
    html += periodTable("week", "The last 7 nights", periodBoard(history, WeekNights), false);
    html += periodTable("month", "The last 30 nights", periodBoard(history, MonthNights), false);
    html += periodTable("all", "All time", periodBoard(history, SIZE_MAX), true);
    return html + "</body>\n</html>\n";
}

std::string playerPage(std::int32_t player, const Story& story,
                       const std::vector<std::string>& times) {
    const auto& latest = story.points.back();
    const auto best =
        std::min_element(story.points.begin(), story.points.end(),
                         [](const StoryPoint& a, const StoryPoint& b) { return a.rank < b.rank; });
    const auto bestValue = std::max_element(
        story.points.begin(), story.points.end(),
        [](const StoryPoint& a, const StoryPoint& b) { return a.value < b.value; });
    const std::string name = story.names[latest.name];
    std::string html = pageHead(name + " #" + number(player) + " - " + siteTitle(), "../");
    html += "<p><a href=\"../index.html\">" + htmlEscaped(siteTitle()) + "</a></p>\n";
    html += "<h1>" + nameHtml(name) + " #" + number(player) + "</h1>\n";
    html += "<table id=\"summary\">\n<tbody>\n"
            "<tr><th class=\"name\">Nights on the board</th><td id=\"nights\">" +
            number(static_cast<std::int64_t>(story.points.size())) +
            "</td><td></td></tr>\n"
            "<tr><th class=\"name\">Best rank</th><td id=\"best-rank\">" +
            number(best->rank) + "</td><td class=\"name\">" + htmlEscaped(times[best->night]) +
            "</td></tr>\n"
            "<tr><th class=\"name\">Best value</th><td id=\"best-value\">" +
            number(bestValue->value) + "</td><td class=\"name\">" +
            htmlEscaped(times[bestValue->night]) +
            "</td></tr>\n"
            "<tr><th class=\"name\">Latest rank</th><td id=\"latest-rank\">" +
            number(latest.rank) + "</td><td class=\"name\" id=\"latest-night\">" +
            htmlEscaped(times[latest.night]) +
            "</td></tr>\n"
            "<tr><th class=\"name\">Latest value</th><td id=\"latest-value\">" +
            number(latest.value) + "</td><td></td></tr>\n</tbody>\n</table>\n";
    html += "<h2>Rank by night</h2>\n" + chart("rank-chart", "rank", story, false);
    html += "<h2>Value by night</h2>\n" + chart("value-chart", "value", story, true);
    html += "<h2>Names</h2>\n" + namesTable(story, times);
    return html + "</body>\n</html>\n";
}

std::string siteFeed(const SiteHistory& history) {
    const std::string authority = tagAuthority();
    const auto dateOf = [](const std::string& time) { return time.substr(0, 10); };
    // The feed's own id comes from the game's name alone, so that trimming
    // the history's first lines leaves it as it was.
    const std::string first = "2000-01-01";
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<feed xmlns=\"http://www.w3.org/2005/Atom\">\n"
        "<title>" +
        htmlEscaped(siteTitle()) + "</title>\n<id>tag:" + authority + "," + first +
        ":rankings</id>\n<updated>" +
        htmlEscaped(history.times.empty() ? first + "T00:00:00Z" : history.times.back()) +
        "</updated>\n<author><name>qmrank</name></author>\n"
        "<link rel=\"alternate\" type=\"text/html\" href=\"index.html\"/>\n";
    const std::size_t oldest =
        history.times.size() > FeedNights ? history.times.size() - FeedNights : 0;
    for (std::size_t at = history.times.size(); at-- > oldest;) {
        const std::string& time = history.times[at];
        // Two runs in one second are told apart by their order in it.
        std::size_t same = 1;
        while (same <= at && history.times[at - same] == time) {
            ++same;
        }
        const std::string id = "tag:" + authority + "," + dateOf(time) + ":night-" + time +
                               (same == 1 ? "" : "-" + number(static_cast<std::int64_t>(same)));
        xml += "<entry>\n<id>" + htmlEscaped(id) + "</id>\n<title>" + htmlEscaped(siteTitle()) +
               ", " + htmlEscaped(time) + "</title>\n<updated>" + htmlEscaped(time) +
               "</updated>\n<link rel=\"alternate\" type=\"text/html\" href=\"index.html\"/>\n"
               "<summary type=\"text\">" +
               htmlEscaped(newsText(history.news[at], at == 0)) + "</summary>\n</entry>\n";
    }
    return xml + "</feed>\n";
}

std::string boardJson(const SiteHistory& history) {
    json rows = json::array();
    for (const auto& row : history.last.rows) {
        rows.push_back({{"rank", row.rank},
                        {"handle", row.name},
                        {"score", row.value},
                        {"score_label", "Value"},
                        {"last_played", history.last.time},
                        {"stats",
                         {{"player", row.player},
                          {"team", row.team ? json(*row.team) : json(nullptr)},
                          {"types", row.types},
                          {"movement", row.movement ? json(*row.movement) : json(nullptr)}}}});
    }
    const json board = {{"game", GameName}, {"updated", history.last.time}, {"rows", rows}};
    return board.dump(2) + "\n";
}

void eachSitePage(const std::vector<ListEntry>& entries, const Baseline& before,
                  const SiteHistory& history,
                  const std::function<void(const std::string&, const std::string&)>& page) {
    page("index.html", siteIndex(entries, before, history));
    page("feed.atom", siteFeed(history));
    page("board.json", boardJson(history));
    for (std::size_t player = 0; player < history.stories.size(); ++player) {
        if (!history.stories[player].points.empty()) {
            const auto number = static_cast<std::int32_t>(player);
            page(playerPageName(number),
                 playerPage(number, history.stories[player], history.times));
        }
    }
}

} // namespace qm
