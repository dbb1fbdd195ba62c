#!/usr/bin/python3
"""Checks a site built by qmrank --site against the history it was built
from, by a computation of its own: the periods' boards, each player's
nights, best and latest, the SVG drawings' points, the feed (through
feedparser) and board.json. Usage: site_model.py SITE HISTORY [IDS]; IDS,
if given, gets the feed's entry IDs by night, one a line. Exit status 0
when everything agrees; otherwise each disagreement on standard error."""

import html.parser
import json
import os
import re
import sys
import xml.etree.ElementTree as ET

import feedparser

site, history_path = sys.argv[1], sys.argv[2]
faults = []


def fault(text):
    faults.append(text)


def possible(night):
    """A night as a run writes it: its time UTC to the second, each player
    2 to 80 once, ranks 1 to the number of rows, each once."""
    if not isinstance(night.get("time"), str) or not re.fullmatch(
            r"\d{4}-(0[1-9]|1[0-2])-(0[1-9]|[12]\d|3[01])T([01]\d|2[0-3]):[0-5]\d:[0-5]\dZ",
            night["time"]):
        return False
    rows = night["rankings"]
    if not isinstance(rows, list):
        return False
    players = [row.get("player") for row in rows]
    ranks = [row.get("rank") for row in rows]
    return (all(isinstance(p, int) and 2 <= p <= 80 for p in players)
            and len(set(players)) == len(players)
            and sorted(r if isinstance(r, int) else 0 for r in ranks) == list(range(1, len(rows) + 1)))


nights = []
with open(history_path, "rb") as history:
    for raw in history:
        if len(raw.rstrip(b"\n")) > 1 << 20:
            continue
        try:
            night = json.loads(raw)
        except ValueError:
            continue
        if isinstance(night, dict) and "rankings" in night and "time" in night and possible(night):
            nights.append(night)


class Tables(html.parser.HTMLParser):
    """The text of each cell of each table with an id, the text of each
    element with an id, and every link."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tables, self.ids, self.links = {}, {}, []
        self.table = None
        self.row = None
        self.cell = None
        self.open_ids = []

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "a" and "href" in attrs:
            self.links.append(attrs["href"])
        if tag == "table" and "id" in attrs:
            self.table = attrs["id"]
            self.tables[self.table] = []
        if tag == "tr" and self.table:
            self.row = []
        if tag in ("td", "th") and self.row is not None:
            self.cell = ""
        if "id" in attrs and tag != "table":
            self.open_ids.append([attrs["id"], tag, ""])

    def handle_endtag(self, tag):
        if tag in ("td", "th") and self.cell is not None:
            self.row.append(self.cell)
            self.cell = None
        if tag == "tr" and self.row is not None:
            if self.row and self.table:
                self.tables[self.table].append(self.row)
            self.row = None
        if tag == "table":
            self.table = None
        if self.open_ids and self.open_ids[-1][1] == tag:
            name, _, text = self.open_ids.pop()
            self.ids[name] = text

    def handle_data(self, data):
        if self.cell is not None:
            self.cell += data
        for open_id in self.open_ids:
            open_id[2] += data


def parsed(path):
    with open(path, encoding="utf-8") as page:
        text = page.read()
    tables = Tables()
    tables.feed(text)
    return text, tables


def check_links(page, links):
    for link in links:
        target = os.path.normpath(os.path.join(os.path.dirname(page), link))
        if not os.path.isfile(target) or not target.startswith(os.path.normpath(site)):
            fault(f"{page}: the link {link} leads to no file of the site")


def period(count):
    """Each player's best rank and value, latest rank, value and night, and
    nights, over the last count nights (all when None)."""
    chosen = nights if count is None else nights[-count:]
    players = {}
    for night in chosen:
        for row in night["rankings"]:
            p = players.setdefault(row["player"], {"best_rank": row["rank"],
                                                   "best_value": row["value"], "nights": 0})
            p["best_rank"] = min(p["best_rank"], row["rank"])
            p["best_value"] = max(p["best_value"], row["value"])
            p["latest_rank"], p["latest_value"] = row["rank"], row["value"]
            p["latest_night"], p["name"] = night["time"], row["name"]
            p["nights"] += 1
    order = sorted(players, key=lambda n: (players[n]["best_rank"], -players[n]["best_value"], n))
    return [(n, players[n]) for n in order]


index_path = os.path.join(site, "index.html")
index_text, index = parsed(index_path)
check_links(index_path, index.links)
for table, count in (("week", 7), ("month", 30), ("all", None)):
    expected = []
    for player, p in period(count):
        if count is None:
            expected.append([f"#{player}", p["name"], str(p["best_rank"]), str(p["best_value"]),
                             str(p["nights"]), p["latest_night"]])
        else:
            expected.append([f"#{player}", p["name"], str(p["best_rank"]), str(p["best_value"]),
                             str(p["latest_rank"]), str(p["latest_value"]), p["latest_night"]])
    got = index.tables.get(table, [])[1:]
    if got != expected:
        fault(f"index.html: the board {table} is {got}, the history gives {expected}")

# Each player's story, from every night.
stories = {}
for at, night in enumerate(nights):
    for row in night["rankings"]:
        stories.setdefault(row["player"], []).append((at, row))
expected_pages = {f"{n}.html" for n in stories}
got_pages = set(os.listdir(os.path.join(site, "players")))
if got_pages != expected_pages:
    fault(f"players/ holds {sorted(got_pages)}, the history gives {sorted(expected_pages)}")
for player, story in stories.items():
    path = os.path.join(site, "players", f"{player}.html")
    if not os.path.isfile(path):
        continue
    text, page = parsed(path)
    check_links(path, page.links)
    rows = [row for _, row in story]
    expected = {"nights": str(len(rows)), "best-rank": str(min(r["rank"] for r in rows)),
                "best-value": str(max(r["value"] for r in rows)),
                "latest-rank": str(rows[-1]["rank"]), "latest-value": str(rows[-1]["value"]),
                "latest-night": nights[story[-1][0]]["time"]}
    for name, value in expected.items():
        if page.ids.get(name) != value:
            fault(f"{path}: {name} is {page.ids.get(name)!r}, the history gives {value!r}")
    names = [row[3] for row in page.tables.get("names", [])[1:]]
    runs = [r["name"] for i, r in enumerate(rows) if i == 0 or rows[i - 1]["name"] != r["name"]]
    if names != runs:
        fault(f"{path}: the names are {names}, the history gives {runs}")
    first = story[0][0]
    svgs = re.findall(r"<svg\b.*?</svg>", text, re.S)
    if len(svgs) != 2:
        fault(f"{path}: {len(svgs)} SVG drawings, not 2")
        continue
    for svg, field in zip(svgs, ("rank", "value")):
        try:
            drawing = ET.fromstring(svg)
        except ET.ParseError as error:
            fault(f"{path}: the {field} drawing is no XML: {error}")
            continue
        points = []
        for line in drawing.iter("{http://www.w3.org/2000/svg}polyline"):
            points += [tuple(int(v) for v in p.split(",")) for p in line.get("points").split()]
        wanted = [(at - first, row[field]) for at, row in story]
        if points != wanted:
            fault(f"{path}: the {field} drawing's points are {points}, the history gives {wanted}")

# The feed: valid to feedparser, an entry a night for the last 60 nights,
# newest first, IDs unique, the feed's own ID of the game's name alone.
feed = feedparser.parse(os.path.join(site, "feed.atom"))
if feed.bozo:
    fault(f"feed.atom: feedparser finds it ill-formed: {feed.bozo_exception}")
if feed.version != "atom10":
    fault(f"feed.atom is {feed.version!r}, not Atom 1.0")
if feed.feed.id != "tag:drennavar,2000-01-01:rankings":
    fault(f"feed.atom's own ID is {feed.feed.id}")
ids = [entry.id for entry in feed.entries]
if len(ids) != min(len(nights), 60) or len(set(ids)) != len(ids):
    fault(f"feed.atom has {len(ids)} entries ({len(set(ids))} IDs) for {len(nights)} nights")
for entry, night in zip(feed.entries, reversed(nights)):
    date = night["time"][:10]
    if not entry.id.startswith(f"tag:drennavar,{date}:night-{night['time']}"):
        fault(f"feed.atom: the entry of {night['time']} has the ID {entry.id}")
    if entry.updated != night["time"]:
        fault(f"feed.atom: the entry of {night['time']} is updated {entry.updated}")
if len(sys.argv) > 3:
    with open(sys.argv[3], "w", encoding="utf-8") as out:
        out.write("".join(f"{i}\n" for i in reversed(ids)))

# board.json: tonight's rows.
with open(os.path.join(site, "board.json"), encoding="utf-8") as board_file:
    board = json.load(board_file)
tonight = nights[-1]
wanted = [{"rank": r["rank"], "handle": r["name"], "score": r["value"], "score_label": "Value",
           "last_played": tonight["time"],
           "stats": {"player": r["player"], "team": r["team"], "types": r["types"],
                     "movement": r["movement"]}} for r in tonight["rankings"]]
if board.get("rows") != wanted or board.get("updated") != tonight["time"]:
    fault(f"board.json is {board}, tonight's line gives {wanted}")

for text in faults[:20]:
    print(text[:2000], file=sys.stderr)
sys.exit(1 if faults else 0)
