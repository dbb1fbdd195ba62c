#include "run/arguments.h"

#include "platform/visible_text.h"
#include "ranking/ranking.h"
#include "report/picture.h"
#include "report/web_pages.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string_view>

#ifndef QMRANK_VERSION
#define QMRANK_VERSION "unknown"
#endif
#ifndef QMRANK_LICENSE_FILE
#define QMRANK_LICENSE_FILE "LICENSE"
#endif
#ifndef QMRANK_PLATFORM
#define QMRANK_PLATFORM "unknown"
#endif

namespace qm {

namespace {

Invocation misuse(std::string problem) {
    Invocation invocation;
    invocation.mode = Mode::Misuse;
    invocation.problem = std::move(problem);
    return invocation;
}

// --wait SECONDS: a whole number of seconds, at most a day.
constexpr unsigned LongestWait = 86400;

// The digits of a whole number up to most, however many zeros lead them;
// nothing for any other word. Digits are taken only while the value is
// within most, so it never overflows.
std::optional<unsigned> wholeNumber(std::string_view word, unsigned most) {
    if (word.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : word) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > most) {
            return std::nullopt;
        }
    }
    return static_cast<unsigned>(value);
}

// One entry per option. An option that sets the mode (a view or an answer)
// names it; one that takes a value names the value for the messages and is
// given it as "--opt VALUE" or "--opt=VALUE". A value is a name (FILE), or a
// whole number of a unit up to most (SECONDS), which apply is given as read.
struct Option {
    std::string_view name;
    std::string_view alias; // another spelling, or empty
    Mode mode;              // Mode::Run: the option sets no mode
    const char* value;      // the value's name ("FILE"), or nullptr: no value
    void (*apply)(Invocation& invocation, std::string_view value, unsigned number);
    const char* unit = nullptr; // a number's unit ("seconds"); nullptr: a name
    unsigned most = 0;          // a number's largest value
};

void none(Invocation&, std::string_view, unsigned) {}

const Option Options[] = {
    {"--help", "-h", Mode::Help, nullptr, none},
    {"--version", "", Mode::Version, nullptr, none},
    {"--dry-run", "", Mode::DryRun, nullptr, none},
    {"--explain", "", Mode::Explain, nullptr, none},
    {"--ansi", "", Mode::Run, nullptr,
     [](Invocation& i, std::string_view, unsigned) { i.ansi = true; }},
    {"--json", "", Mode::Run, nullptr,
     [](Invocation& i, std::string_view, unsigned) { i.json = true; }},
    {"--quiet", "", Mode::Run, nullptr,
     [](Invocation& i, std::string_view, unsigned) { i.quiet = true; }},
    {"--all", "", Mode::Run, nullptr,
     [](Invocation& i, std::string_view, unsigned) { i.all = true; }},
    {"--html", "", Mode::Run, "FILE",
     [](Invocation& i, std::string_view file, unsigned) { i.pages.html = file; }},
    {"--utf8", "", Mode::Run, "FILE",
     [](Invocation& i, std::string_view file, unsigned) { i.pages.utf8 = file; }},
    {"--ctrl-a", "", Mode::Run, "FILE",
     [](Invocation& i, std::string_view file, unsigned) { i.pages.ctrlA = file; }},
    {"--pipe-codes", "", Mode::Run, "FILE",
     [](Invocation& i, std::string_view file, unsigned) { i.pages.pipeCodes = file; }},
    {"--pcboard", "", Mode::Run, "FILE",
     [](Invocation& i, std::string_view file, unsigned) { i.pages.pcboard = file; }},
    {"--utf8-ansi", "", Mode::Run, "FILE",
     [](Invocation& i, std::string_view file, unsigned) { i.pages.utf8Ansi = file; }},
    {"--html-fragment", "", Mode::Run, "FILE",
     [](Invocation& i, std::string_view file, unsigned) { i.pages.htmlFragment = file; }},
    {"--movement", "", Mode::Run, nullptr,
     [](Invocation& i, std::string_view, unsigned) { i.board.movement = true; }},
    {"--history", "", Mode::Run, "FILE",
     [](Invocation& i, std::string_view file, unsigned) { i.board.history = file; }},
    {"--png", "", Mode::Run, "FILE",
     [](Invocation& i, std::string_view file, unsigned) { i.board.picture = file; }},
    {"--site", "", Mode::Run, "DIR",
     [](Invocation& i, std::string_view dir, unsigned) { i.board.site = dir; }},
    {"--league-packet", "", Mode::Run, "DIR",
     [](Invocation& i, std::string_view dir, unsigned) { i.leaguePacket = dir; }},
    {"--league-key", "", Mode::Run, "KEYFILE",
     [](Invocation& i, std::string_view file, unsigned) { i.leagueKey = file; }},
    {"--wait", "", Mode::Run, "SECONDS",
     [](Invocation& i, std::string_view, unsigned seconds) { i.wait = seconds; }, "seconds",
     LongestWait},
};

// What a wrong or missing value is refused with.
std::string needsValue(const Option& option) {
    const std::string spelt(option.name);
    if (option.unit == nullptr) {
        return spelt + " needs a " + option.value;
    }
    return spelt + " needs " + option.value + ", a whole number of " + option.unit + " from 0 to " +
           std::to_string(option.most);
}

// Every file the command line names, by its option, the pages first (in the
// order of pageKinds), then the history and the picture; an empty one is
// not asked.
struct NamedFile {
    std::string_view option;
    const std::string* file;
};
std::vector<NamedFile> namedFiles(const Invocation& invocation) {
    std::vector<NamedFile> files;
    for (const auto& kind : pageKinds()) {
        files.push_back({kind.option, &(invocation.pages.*kind.file)});
    }
    files.push_back({"--history", &invocation.board.history});
    files.push_back({"--png", &invocation.board.picture});
    return files;
}

// Why the history or the picture cannot be written, being one file with any
// other file named before it by same (its name alone, or the system's
// answer): the two options named; or nothing.
template <typename Same> std::string boardFileProblem(const Invocation& invocation, Same same) {
    const auto files = namedFiles(invocation);
    for (std::size_t b = pageKinds().size(); b < files.size(); ++b) {
        for (std::size_t a = 0; a < b; ++a) {
            if (!files[a].file->empty() && !files[b].file->empty() &&
                same(*files[a].file, *files[b].file)) {
                return std::string(files[a].option) + " and " + std::string(files[b].option) +
                       " need two different files";
            }
        }
    }
    return "";
}

// Why the pages asked for go without --explain: the web pages by their
// pair's words, else the first bulletin asked for.
std::string explainedPagesProblem(const PageRequest& pages) {
    constexpr std::string_view notExplain = " with a run or --dry-run, not --explain";
    if (!pages.html.empty() || !pages.utf8.empty()) {
        return "--html and --utf8 go" + std::string(notExplain);
    }
    for (const auto& kind : pageKinds()) {
        if (!(pages.*kind.file).empty()) {
            return kind.option + std::string(" goes") + std::string(notExplain);
        }
    }
    return "";
}

// The options of the pages, "--html, --utf8, ... or --html-fragment".
std::string pageOptions() {
    std::string options;
    const auto kinds = pageKinds();
    for (std::size_t at = 0; at < kinds.size(); ++at) {
        options += std::string(at == 0                  ? ""
                               : at + 1 == kinds.size() ? " or "
                                                        : ", ") +
                   kinds[at].option;
    }
    return options;
}

// What --movement, --history and --png ask is refused with, or nothing.
std::string boardProblem(const Invocation& invocation) {
    const BoardRequest& board = invocation.board;
    const PageRequest& pages = invocation.pages;
    if (invocation.mode == Mode::Explain &&
        (board.movement || !board.history.empty() || !board.picture.empty())) {
        return "--movement, --history and --png go with a run or --dry-run, not --explain";
    }
    if (invocation.mode == Mode::Explain && !board.site.empty()) {
        return "--site goes with a run or --dry-run, not --explain";
    }
    if (!board.site.empty() && board.history.empty()) {
        return "--site needs --history FILE: the site is built from the history";
    }
    if (board.movement && !anyPage(pages)) {
        return "--movement goes with " + pageOptions();
    }
    if (!board.picture.empty() && !picturesBuilt()) {
        return "--png: this build has no pictures (it was made without libansilove)";
    }
    // The pages are held apart after this, by name and by file.
    if (const std::string problem = boardFileProblem(invocation, std::equal_to<>());
        !problem.empty()) {
        return problem;
    }
    for (const auto& named : namedFiles(invocation)) {
        if (!board.site.empty() && *named.file == board.site) {
            return "--site needs a directory of its own, apart from the other files";
        }
    }
    return "";
}

// Why two pages cannot be written, naming one file by name or, where oneFile
// is given, by any spelling that leads to one file; or nothing.
std::string pagesProblem(const PageRequest& pages, SameFile oneFile) {
    const auto kinds = pageKinds();
    for (std::size_t a = 0; a < kinds.size(); ++a) {
        for (std::size_t b = a + 1; b < kinds.size(); ++b) {
            const std::string &first = pages.*kinds[a].file, &second = pages.*kinds[b].file;
            if (!first.empty() && !second.empty() &&
                (first == second || (oneFile != nullptr && oneFile(first, second)))) {
                return std::string(kinds[a].option) + " and " + kinds[b].option +
                       " need two different files";
            }
        }
    }
    return "";
}

const Option* findOption(std::string_view name) {
    for (const auto& option : Options) {
        if (name == option.name || (!option.alias.empty() && name == option.alias)) {
            return &option;
        }
    }
#ifdef _WIN32
    if (name == "/?") { // as Windows programs are asked for help
        return &Options[0];
    }
#endif
    return nullptr;
}

// "-" alone is an operand, as it is to most programs.
bool looksLikeOption(std::string_view word) {
#ifdef _WIN32
    if (word == "/?") {
        return true;
    }
#endif
    return word.size() > 1 && word[0] == '-';
}

bool isAnswer(Mode mode) {
    return mode == Mode::Help || mode == Mode::Version;
}

// Why an option that sets a mode cannot join the one set before it.
std::string modeClash(const Option& before, const Option& now) {
    const std::string a(before.name), b(now.name);
    if (isAnswer(before.mode) && isAnswer(now.mode)) {
        return a + " and " + b + " are two answers; give one";
    }
    if (isAnswer(before.mode) || isAnswer(now.mode)) {
        return (isAnswer(now.mode) ? b + " goes alone, without " + a
                                   : a + " goes alone, without " + b);
    }
    return a + " and " + b + " are two views; give one";
}

} // namespace

Invocation readInvocation(std::span<const char* const> arguments, SameFile oneFile) {
    const std::vector<std::string_view> words(arguments.begin() + (arguments.empty() ? 0 : 1),
                                              arguments.end());
    Invocation invocation;
    std::vector<std::string_view> given; // the options met so far, by name
    const Option* modeOption = nullptr;  // the option that set the mode
    std::vector<std::string_view> operands;
    bool optionsEnded = false;
    for (std::size_t at = 0; at < words.size(); ++at) {
        const std::string_view word = words[at];
        if (optionsEnded || !looksLikeOption(word)) {
            operands.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        const std::size_t equals = word.starts_with("--") ? word.find('=') : std::string_view::npos;
        const std::string_view name = word.substr(0, equals);
        const Option* option = findOption(name);
        if (option == nullptr) {
            return misuse("unknown option '" + platform::shownArgument(name) + "'");
        }
        const std::string spelt(option->name);
        if (option->value == nullptr && equals != std::string_view::npos) {
            return misuse(spelt + " takes no value");
        }
        // A switch given again means what it meant (a wrapper may add
        // --quiet to a command that has it); a view, an answer or a value
        // given again may mean two things.
        const bool again = std::find(given.begin(), given.end(), option->name) != given.end();
        if (again && option->value == nullptr && option->mode == Mode::Run) {
            continue;
        }
        if (again) {
            return misuse(spelt + " is given twice");
        }
        given.push_back(option->name);
        std::string_view value;
        if (option->value != nullptr && equals != std::string_view::npos) {
            value = word.substr(equals + 1);
        } else if (option->value != nullptr && at + 1 < words.size()) {
            // A name that looks like an option is far more likely a slip,
            // and a real run would write over it; a number never is one.
            if (option->unit == nullptr && !words[at + 1].empty() && words[at + 1][0] == '-') {
                return misuse(needsValue(*option) + " (one that starts with '-' as " + spelt +
                              "=-name or ./-name)");
            }
            value = words[++at];
        }
        const std::optional<unsigned> number =
            option->unit != nullptr ? wholeNumber(value, option->most) : std::nullopt;
        if (option->value != nullptr && (value.empty() || (option->unit != nullptr && !number))) {
            return misuse(needsValue(*option));
        }
        if (option->mode != Mode::Run) {
            if (modeOption != nullptr) {
                return misuse(modeClash(*modeOption, *option));
            }
            modeOption = option;
            invocation.mode = option->mode;
        }
        option->apply(invocation, value, number.value_or(0));
    }
    if (isAnswer(invocation.mode) && (given.size() > 1 || !operands.empty())) {
        const std::string other = given.size() > 1
                                      ? std::string(given[given[0] == modeOption->name ? 1 : 0])
                                      : "'" + platform::shownArgument(operands.front()) + "'";
        return misuse(std::string(modeOption->name) + " goes alone, without " + other);
    }
    for (const auto operand : operands) {
        if (invocation.mode != Mode::Explain) {
            return misuse("unexpected argument '" + platform::shownArgument(operand) +
                          "' (players are named only after --explain)");
        }
        // An empty word is most often a variable left unset: it names no
        // one, and must not stand for every player.
        if (operand.empty()) {
            return misuse("--explain: an empty PLAYER names no one");
        }
        invocation.players.emplace_back(operand);
    }
    if (invocation.mode == Mode::Run && (invocation.ansi || invocation.json)) {
        // Only the options given are named.
        return misuse(!invocation.json ? "--ansi goes with --dry-run"
                      : !invocation.ansi
                          ? "--json goes with --dry-run or --explain"
                          : "--ansi goes with --dry-run, and --json with --dry-run or --explain");
    }
    const PageRequest& pages = invocation.pages;
    if (invocation.mode == Mode::Explain && anyPage(pages)) {
        return misuse(explainedPagesProblem(pages));
    }
    if (invocation.mode == Mode::Explain && invocation.wait) {
        return misuse("--wait goes with a run or --dry-run, not --explain");
    }
    if (invocation.ansi && (invocation.mode != Mode::DryRun || invocation.json)) {
        return misuse("--ansi goes with --dry-run, without --json");
    }
    if (const std::string problem = boardProblem(invocation); !problem.empty()) {
        return misuse(problem);
    }
    if (const std::string problem = pagesProblem(pages, oneFile); !problem.empty()) {
        return misuse(problem);
    }
    if (const std::string problem =
            oneFile != nullptr ? boardFileProblem(invocation, oneFile) : std::string();
        !problem.empty()) {
        return misuse(problem);
    }
    if (invocation.leaguePacket.empty() != invocation.leagueKey.empty()) {
        return misuse("--league-packet DIR and --league-key KEYFILE go together");
    }
    if (!invocation.leaguePacket.empty() && invocation.mode == Mode::Explain) {
        return misuse("--league-packet goes with a run or --dry-run, not --explain");
    }
    if (!invocation.leaguePacket.empty() && !leagueBuilt()) {
        return misuse("--league-packet: this build has no league (it was made without libsodium)");
    }
    if (invocation.quiet && invocation.mode != Mode::Run && invocation.mode != Mode::DryRun) {
        return misuse("--quiet goes with a run or --dry-run");
    }
    if (invocation.all && (invocation.mode != Mode::Explain || !invocation.players.empty())) {
        return misuse("--all goes with --explain, without a PLAYER");
    }
    return invocation;
}

bool leagueBuilt() {
#ifdef QMRANK_LEAGUE
    return true;
#else
    return false;
#endif
}

constexpr SystemHelp PosixHelp{
    "       qmrank --help | -h | --version\n",
    "The man page qmrank(1) lists every status and every\n"
    "failure location.\n",
};
// The zip holds no man page; its README.txt lists the statuses.
constexpr SystemHelp WindowsHelp{
    "       qmrank --help | -h | /? | --version\n",
    "README.txt beside qmrank.exe lists\n"
    "every status; qmrank --dry-run says in words where a run would stop and why.\n",
};

namespace {

#ifdef _WIN32
constexpr const SystemHelp& Help = WindowsHelp;
#else
constexpr const SystemHelp& Help = PosixHelp;
#endif
constexpr const char* helpUsage = Help.usage;
constexpr const char* whereStatusesAre = Help.whereStatusesAre;

} // namespace

std::string usageText() {
    const std::string views =
        "       qmrank --dry-run [--quiet] [--ansi | --json] [--wait SECONDS]\n"
        "                        [--html FILE] [--utf8 FILE] [--movement]\n"
        "                        [--history FILE] [--site DIR] [--png FILE]\n"
        "                        [--ctrl-a FILE] [--pipe-codes FILE] [--pcboard FILE]\n"
        "                        [--utf8-ansi FILE] [--html-fragment FILE]\n"
        "                        [--league-packet DIR --league-key KEYFILE]\n"
        "       qmrank --explain [--json] [--all | [--] PLAYER...]\n";
    // The players' record numbers, as the ranking layer holds them.
    const std::string players =
        std::to_string(FirstRankedPlayer) + " to " + std::to_string(LastRankedPlayer);
    return "usage: qmrank [--quiet] [--wait SECONDS] [--html FILE] [--utf8 FILE]\n"
           "              [--movement] [--history FILE] [--site DIR] [--png FILE]\n"
           "              [--ctrl-a FILE] [--pipe-codes FILE] [--pcboard FILE]\n"
           "              [--utf8-ansi FILE] [--html-fragment FILE]\n"
           "              [--league-packet DIR --league-key KEYFILE]\n" +
           views + helpUsage +
           "\n"
           "Run in the game's directory with no arguments, qmrank values every player ship,\n"
           "links the players into ranked order inside PLAYER.QM and writes the rankings\n"
           "table to rankings.ans (ANSI colours) and rankings.txt (plain text).\n"
           "\n"
           "Reads:   PLAYER.QM, SECTOR.QM, PORT.QM (opened for reading and writing),\n"
           "         warcond.dat (the weights, read only); names in any case\n"
           "Changes: the rankValue and nextRanked fields of PLAYER.QM records " +
           players +
           "\n"
           "Writes:  rankings.ans, rankings.txt (made anew on every run)\n"
           "\n"
           "  --quiet      leave out the five progress lines and the lines of a wait, so\n"
           "               that standard error holds only words of trouble (for cron)\n"
           "\n"
           "Views, which read the game and change nothing (safe while the game is in use):\n"
           "  --dry-run    make the whole run in memory: the rankings.txt it would write on\n"
           "               standard output, the progress lines and a summary on standard\n"
           "               error; a failure the run would meet, with its status and message\n"
           "  --ansi       with --dry-run: the coloured rankings.ans instead\n"
           "  --explain    each player's value term by term, its fighter bonus, its rank now\n"
           "               and before, and every rule that decided it; PLAYER is a number\n"
           "               from " +
           players +
           " or a part of a ship name (default: every player\n"
           "               that exists; after -- a PLAYER may start with '-')\n"
           "  --all        with --explain: every player slot, the empty ones too\n"
           "  --json       with a view: one JSON document on standard output instead\n"
           "\n"
           "The bulletin for the web, written whole (a new file renamed over FILE) once\n"
           "rankings.ans, rankings.txt and PLAYER.QM are complete; with --dry-run the game\n"
           "is not touched, and FILE is the only file written (--html=FILE works too):\n"
           "  --html FILE  a web page that shows the bulletin as rankings.ans shows it on a\n"
           "               caller's terminal: DOS colours, blink, CP437 glyphs\n"
           "  --utf8 FILE  the bulletin as UTF-8 text with LF line ends\n"
           "  --movement   with any page or bulletin: a column after Type with each row's\n"
           "               movement since the board before (up 3, down 2, =, NEW)\n"
           "  --png FILE   rankings.ans as a PNG picture: 80 columns, VGA font, 640 pixels\n"
           "               wide, 16 a line (not in the Windows or the static build)\n"
           "\n"
           "The history, appended once everything else is complete:\n"
           "  --history FILE  one line of JSON per run (time in UTC, the weights, every\n"
           "               row with its previous rank and movement); its last line is\n"
           "               then the board the movement is counted from, instead of the\n"
           "               values PLAYER.QM held; a dry run shows the line on standard\n"
           "               error and appends nothing\n"
           "  --site DIR   with --history: a static web site built from the history once\n"
           "               its line is in (index.html, players/N.html, feed.atom,\n"
           "               board.json), made in a new directory beside DIR and swapped in;\n"
           "               a page that did not change keeps its bytes and time stamp; DIR\n"
           "               is never the game's directory or one that holds it\n"
           "\n"
           "The bulletin for each BBS package, written as the pages are, each showing a\n"
           "caller what rankings.ans shows (the reference says where each package looks):\n"
           "  --ctrl-a FILE      Synchronet's Ctrl-A codes (.msg, .asc)\n"
           "  --pipe-codes FILE  pipe codes (|00 to |31) for Mystic and ENiGMA themes\n"
           "  --pcboard FILE     PCBoard's @X codes\n"
           "  --utf8-ansi FILE   rankings.ans in UTF-8 (ENiGMA's .utf8ans)\n"
           "  --html-fragment FILE  the web page's text alone, its title a comment first,\n"
           "               for a web layout that includes it (Synchronet's webv4 pages)\n"
           "\n"
           "The league's packet, written once everything else is complete:\n"
           "  --league-packet DIR  the board signed with --league-key KEYFILE, as one new\n"
           "               packet in DIR (a mailer's outbound box for the league's hub);\n"
           "               see qmrank-league(1); a dry run names it and writes nothing\n"
           "\n"
           "Each FILE of --html, --utf8, --history, --png and the bulletins needs a file of\n"
           "its own: two of them naming one file, by any path or link, are refused (64).\n"
           "\n"
           "A run starts only on a game at rest: when another program (the game on\n"
           "another node) has PLAYER.QM, SECTOR.QM or PORT.QM open for writing or holds a\n"
           "record lock on them, it writes nothing, says on standard error what holds the\n"
           "game (\"PLAYER.QM is open for writing in process 4242 (dosemu.bin)\") and ends\n"
           "with status 5 at 0001:0009. Readers and other qmrank runs do not count. It\n"
           "cannot see a game on a network file system, an emulator that keeps its writes\n"
           "and holds no file open, or a holder the system hides; see qmrank(1).\n"
           "  --wait SECONDS  for a game in use, look again every half second for up to\n"
           "               SECONDS (0 to 86400), then run or refuse\n"
           "\n"
           "Exit status: 0 when the run is complete; otherwise the code of the\n"
           "\"Runtime error\" line printed on standard output (2 file not found, 5 access\n"
           "denied, 100 a data file too short, 101 disk full, 162 general failure, ...);\n"
           "255 after a break (Ctrl-C); 64 for a wrong argument; 74 when a view or this\n"
           "answer cannot be written. " +
           whereStatusesAre;
}

std::string versionText() {
    return "qmrank " QMRANK_VERSION "\n"
           "Built for " QMRANK_PLATFORM ".\n"
           "Copyright (c) 2026 the qmrank authors. Free software under the MIT licence:\n"
           "use, copy, change and share it, keeping the notice.\n"
           "The licence is in " QMRANK_LICENSE_FILE ".\n";
}

std::string outputFailedText(std::string_view what) {
    return "qmrank: " + std::string(what) + " could not be written to standard output\n";
}

std::string misuseText(const Invocation& invocation) {
    return "qmrank: " + invocation.problem + " (see qmrank --help)\n";
}

} // namespace qm
