// Fuzz target: what decides on a page's name and path, on a history, and
// which entry of a directory stands for a game file's name. The first two
// bytes are the facts a host found about a page target, the third (also the
// text's first) those about a history, and the rest is a name or a path
// (and, split at '/', a name and the entries of a directory). Each decision
// must hold to what the man page says of it, checked here by a second,
// plainer reading.
#include "platform/dos_names.h"
#include "platform/page_names.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace qm::platform;

// Aborting makes the fuzzer keep the input as a crash, and unlike assert it still works in a build
// with NDEBUG.
void require(bool holds) {
    if (!holds) {
        std::abort();
    }
}

// Only A to Z change, whatever the locale, so bytes above 127 pass through untouched.
std::string lowered(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c + ('a' - 'A'));
        }
    }
    return text;
}

// Gives one part more than there are slashes, and empty parts are kept: "a//b" gives "a", "" and
// "b", and an empty path gives one empty part. That is how checkNormalForm notices a doubled
// slash.
std::vector<std::string> parts(const std::string& path) {
    std::vector<std::string> found(1);
    for (const char c : path) {
        if (c == '/') {
            found.emplace_back();
        } else {
            found.back() += c;
        }
    }
    return found;
}

// The set holds lower-case spellings and is asked for the whole name, so a name with a directory
// or a trailing space before it must be turned down.
void checkGameName(const std::string& name) {
    static const std::set<std::string> names = {"player.qm",   "sector.qm",    "port.qm",
                                                "warcond.dat", "rankings.ans", "rankings.txt"};
    require(isGameFileName(name) == names.contains(lowered(name)));
    std::string otherCase = name;
    for (char& c : otherCase) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - ('a' - 'A'));
        }
    }
    // Raising the letters a to z must not change the answer, whichever way it went.
    require(isGameFileName(otherCase) == isGameFileName(name));
}

// The first part is the name asked for, the others the directory's entries:
// the name itself where it is there, else its one match in other case, and
// several matches never guessed between.
void checkFoundName(const std::string& text) {
    const auto given = parts(text);
    const std::string& name = given.front();
    const std::vector<std::string> entries(given.begin() + 1, given.end());
    const FoundName found = findName(name, entries);
    std::vector<std::string> others;
    for (const auto& entry : entries) {
        if (entry != name && lowered(entry) == lowered(name)) {
            others.push_back(entry);
        }
    }
    std::sort(others.begin(), others.end());
    if (std::find(entries.begin(), entries.end(), name) != entries.end()) {
        require(found.entry == name && found.several.empty());
    } else if (others.size() == 1) {
        require(found.entry == others.front() && found.several.empty());
    } else {
        require(!found.entry && found.several == (others.size() > 1 ? others : decltype(others){}));
    }
}

void checkNormalForm(const std::string& path) {
    const std::string normal = normalForm("/game/dir", path);
    require(normal.starts_with('/'));
    require(normal == "/" || !normal.ends_with('/'));
    // The leading slash is cut off first, as it would give an empty part. For "/" itself one empty
    // part is still left, hence the exception inside the loop.
    for (const auto& part : parts(normal.substr(1))) {
        require(normal == "/" || (!part.empty() && part != "." && part != ".."));
    }
    // A normal path is absolute, so another base directory must not matter and a second pass must
    // change nothing.
    require(normalForm("/elsewhere", normal) == normal);
    if (!path.starts_with('/')) {
        require(normal == normalForm("/", "/game/dir/" + path));
    }
    // The directory and the name together are the path itself.
    const std::string_view name = finalName(path);
    require(name.find('/') == std::string_view::npos);
    // For a bare name such as "x", directoryOf must not return an empty string: "/x" would be
    // absolute and lose the game directory.
    require(normalForm("/game/dir", directoryOf(path) + "/" + std::string(name)) == normal);
}

// The three conditions allow just one answer, the index after the last separator. For "a/b\c" that
// is 2 in Posix style and 4 in Windows style, where the backslash separates too.
void checkNameStart(const std::string& path) {
    for (const auto style : {PathStyle::Posix, PathStyle::Windows}) {
        const std::string separators = style == PathStyle::Windows ? "/\\:" : "/";
        const std::size_t start = nameStart(path, style);
        require(start <= path.size());
        require(path.find_first_of(separators, start) == std::string::npos);
        require(start == 0 || separators.find(path[start - 1]) != std::string::npos);
    }
}

// The check goes one way: a path that names no descriptor passes, but a number that is given must
// come from a spelling listed here. 4242 is the process number handed in, so it is the one the
// /proc paths must carry.
void checkDescriptor(const std::string& path) {
    const std::string normal = normalForm("/", path);
    const auto named = descriptorNamed(normal, 4242);
    if (!named || *named == NoDescriptor) {
        return;
    }
    // Writing the number out again rules out other spellings of it: "/dev/fd/07" may not be read
    // as 7, because the text built here is "/dev/fd/7".
    const std::string n = std::to_string(*named);
    const std::set<std::string> spellings = {"/dev/fd/" + n, "/proc/self/fd/" + n,
                                             "/proc/thread-self/fd/" + n, "/proc/4242/fd/" + n};
    const auto streams = std::set<std::string>{"/dev/stdin", "/dev/stdout", "/dev/stderr"};
    const bool task = normal.starts_with("/proc/4242/task/") && normal.ends_with("/fd/" + n);
    require(spellings.contains(normal) || streams.contains(normal) || task);
    require(!streams.contains(normal) || *named <= 2);
}

// Both limits are inclusive: a part of 255 bytes and a path of 4095 still fit, one byte more does
// not.
void checkTooLong(const std::string& path) {
    bool longPart = false;
    for (const auto& part : parts(path)) {
        longPart = longPart || part.size() > 255;
    }
    require(nameTooLong(path) == (path.size() > 4095 || longPart));
}

// c: the facts beyond a page's, from the byte that also starts the text.
void checkDecision(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    PageFacts facts;
    facts.gameNameInGameDirectory = (a & 1) != 0;
    facts.nameKnown = (a & 2) != 0;
    facts.reached = static_cast<FileKind>((((a >> 2) & 3) | ((a >> 5) & 4)) % 5);
    facts.reachedKnown = (a & 16) != 0;
    if ((a & 32) != 0) {
        facts.namedDescriptor = (b & 15) == 15 ? NoDescriptor : b & 15;
    }
    if ((a & 64) != 0) {
        facts.standardStream = (b >> 4) % 3;
    }
    facts.readOnly = (c & 1) != 0;
    facts.foreseenReport = (c & 2) != 0;
    facts.directoryAppendOnly = (c & 32) != 0;
    facts.foreseenOnTheWay = (c & 64) != 0;
    const PageDecision decision = decidePage(facts);
    const bool game = facts.gameNameInGameDirectory || facts.nameKnown || facts.foreseenReport;
    // A path through a report foreseen is not found, as in the real run.
    require(!facts.foreseenOnTheWay || (decision.way == PageWay::Refuse && decision.code == 3));
    require(facts.foreseenOnTheWay || !game ||
            (decision.way == PageWay::Refuse && decision.code == 5));
    require(decision.way != PageWay::Refuse || decision.code == 5 || decision.code == 6 ||
            (decision.code == 3 && facts.foreseenOnTheWay));
    require(facts.reached != FileKind::Directory || decision.way == PageWay::Refuse);
    require(facts.reached != FileKind::BlockDevice || decision.way == PageWay::Refuse);
    switch (decision.way) {
    case PageWay::Refuse:
        break;
    case PageWay::ThroughDescriptor:
        require(!facts.reachedKnown && facts.reached != FileKind::None);
        require(decision.descriptor ==
                (facts.namedDescriptor ? *facts.namedDescriptor : facts.standardStream.value()));
        break;
    case PageWay::ThroughDevice:
        require(facts.reached == FileKind::Other && !facts.reachedKnown);
        require(!facts.namedDescriptor && !facts.standardStream);
        break;
    case PageWay::Replace: // never over a descriptor, a device, a directory or a read-only file
        require(facts.reached == FileKind::None || facts.reached == FileKind::Regular);
        require(!facts.namedDescriptor);
        require(!facts.standardStream || facts.reached == FileKind::None);
        require(!facts.readOnly || facts.reached == FileKind::None);
        require(!facts.directoryAppendOnly); // the new file could never be renamed nor removed
        break;
    }
    // A history is refused wherever a page is, and more.
    HistoryFacts history;
    history.page = facts;
    history.linkToNothing = (c & 4) != 0;
    history.gameFile = (c & 8) != 0;
    history.atSizeLimit = (c & 16) != 0;
    const auto refused = decideHistory(history);
    require(decision.way != PageWay::Refuse || refused);
    require(!history.linkToNothing || (refused && refused->code == 5 && refused->linkToNothing));
    require(!(history.gameFile || facts.reachedKnown) || refused);
    require(!refused || refused->linkToNothing == history.linkToNothing);
    require(!refused || refused->code == 5 || refused->code == 6 || refused->code == 101 ||
            (refused->code == 3 && facts.foreseenOnTheWay));
    const bool full = history.atSizeLimit && facts.reached == FileKind::Regular;
    require(!refused || refused->code != 101 || full);
    require(refused || !full);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    checkDecision(data[0], data[1], size > 2 ? data[2] : 0);
    const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
    checkGameName(text);
    checkFoundName(text);
    checkNormalForm(text);
    checkNameStart(text);
    checkDescriptor(text);
    checkTooLong(text);
    return 0;
}
