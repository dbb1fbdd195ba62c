// The pure decisions on a page's name and path, case by case; the fuzz
// target (fuzz/names_fuzz.cpp) holds them to their rules on any input.
#include "platform/page_names.h"

#include <gtest/gtest.h>

namespace qm::platform {
namespace {

// Case is folded for the letters A to Z alone and the whole name must match, so the second list
// strays in small ways: one byte too many or too few, a path in front, nothing at all, or another
// extension.
TEST(PageNames, TheSixNamesInAnyAsciiCaseAndNothingElse) {
    // Eight spellings of six names: PLAYER.QM and WARCOND.DAT each come twice, in upper and in
    // lower case.
    for (const char* name : {"PLAYER.QM", "player.qm", "Sector.Qm", "port.QM", "WARCOND.DAT",
                             "warcond.dat", "Rankings.ans", "RANKINGS.TXT"}) {
        EXPECT_TRUE(isGameFileName(name)) << name;
    }
    // The Kelvin sign and a dotless i are no ASCII letters; neither is an
    // added byte, a space, or a missing one.
    for (const char* name :
         {"PLAYER.QM ", "PLAYER.Q", "PLAYER.QM.bak", "./PLAYER.QM", "", "rankings.\xe2\x84\xaa",
          "PLAYER.QM\n", "warcond.d\xc4\xb1t", "rankings.htm"}) {
        EXPECT_FALSE(isGameFileName(name)) << name;
    }
}

// Windows makes and opens "x.msg." and "x.msg " as X.MSG: two options so
// named would write one file.
TEST(PageNames, OneEntryOfAWindowsDirectory) {
    struct Case {
        const char *a, *b;
        bool same;
    };
    // Dots and spaces are dropped from the end in any mix: "x.msg. ." loses a dot, a space and a
    // dot, then matches "X.Msg" without regard to case. In front or in the middle they count, so "
    // x.msg" and "x. msg" are names of their own. A name made of dots alone is not trimmed to
    // nothing, or ".." and "." would come out the same.
    for (const Case& c : {Case{"x.msg", "X.MSG", true},
                          {"x.msg", "x.msg.", true},
                          {"x.msg", "x.msg ", true},
                          {"x.msg. .", "X.Msg", true},
                          {"n.html", "n.html..", true},
                          {"x.msg", "x.ms", false},
                          {"x.msg", " x.msg", false},
                          {"x.msg", "x.msg.a", false},
                          {"x. msg", "x.msg", false},
                          {"..", ".", false},
                          {"...", "...", true},
                          {"rankings.âª", "rankings.k", false}}) {
        EXPECT_EQ(sameWindowsName(c.a, c.b), c.same) << "'" << c.a << "' '" << c.b << "'";
        // Asked again with the names swapped, since a comparison that trimmed just one of its
        // arguments could pass the first way round.
        EXPECT_EQ(sameWindowsName(c.b, c.a), c.same) << "'" << c.b << "' '" << c.a << "'";
    }
}

TEST(PageNames, APathsNameAndDirectory) {
    struct Case {
        const char *path, *name, *directory;
    };
    // Slashes at the end are ignored and a run of them counts as one: "/a//b//" is cut to "/a//b",
    // which gives the name "b" and, without the slashes before it, the directory "/a". The root
    // must stay "/" and not shrink to an empty string, while a path with no directory part gets
    // ".", so that the answer can still be used as a directory.
    for (const Case& c : {Case{"page.html", "page.html", "."},
                          {"./Player.qm", "Player.qm", "."},
                          {"../g/rankings.txt", "rankings.txt", "../g"},
                          {"/a//b//", "b", "/a"},
                          {"/x", "x", "/"},
                          {"/", "", "/"},
                          {"", "", "."},
                          {"web/", "web", "."},
                          {"a//b", "b", "a"}}) {
        EXPECT_EQ(finalName(c.path), c.name) << c.path;
        EXPECT_EQ(directoryOf(c.path), c.directory) << c.path;
    }
    // The answer is an offset into the path. With the Windows style a drive's colon ends the
    // directory part as a backslash does, so "C:page.html" starts its name at 2. With the POSIX
    // style a backslash is an ordinary character of the name, hence 0 for the same path that gives
    // 4 above.
    EXPECT_EQ(nameStart("C:page.html", PathStyle::Windows), 2u);
    EXPECT_EQ(nameStart("web\\page.html", PathStyle::Windows), 4u);
    EXPECT_EQ(nameStart("web\\page.html", PathStyle::Posix), 0u);
    EXPECT_EQ(nameStart("a/b/page.html", PathStyle::Posix), 4u);
}

// No directory is made for this test: the answer comes from the two strings, so "web/../a" loses
// "web" whether or not it exists, or is a link to somewhere else.
TEST(PageNames, TheNormalFormIsBySpellingAlone) {
    struct Case {
        const char *path, *normal;
    };
    // A relative path is joined to the base "/g", an absolute one ignores it. Each ".." removes
    // one name and stops at the root: in "../../../.." the first removes "g" and the other three
    // change nothing. Names that merely begin with dots, as "..a" and ".b" do, are kept.
    for (const Case& c : {Case{"a", "/g/a"},
                          {"./a", "/g/a"},
                          {".//a/", "/g/a"},
                          {"web/../a", "/g/a"},
                          {"../g/a", "/g/a"},
                          {"/g/./a", "/g/a"},
                          {"../../../..", "/"},
                          {"/", "/"},
                          {"", "/g"},
                          {"..a/.b", "/g/..a/.b"}}) {
        EXPECT_EQ(normalForm("/g", c.path), c.normal) << c.path;
    }
}

// Three kinds of answer are told apart: a number, NoDescriptor for a path in a descriptor
// directory whose last part is no usable number, and nullopt for a path that names no descriptor
// of this process. The second must not pass for the third, or the page would be treated as an
// ordinary file.
TEST(PageNames, TheNamesOfADescriptor) {
    struct Case {
        const char* path;
        std::optional<int> descriptor;
    };
    // A number must be in its plain form: "01" has a leading zero, 99999999999 does not fit an
    // int, and "1/x" goes on past the number.
    for (const Case& c : {Case{"/dev/stdin", 0},
                          {"/dev/stdout", 1},
                          {"/dev/stderr", 2},
                          {"/dev/fd/1", 1},
                          {"/proc/self/fd/2", 2},
                          {"/proc/thread-self/fd/0", 0},
                          {"/proc/77/fd/12", 12},
                          {"/proc/77/task/78/fd/3", 3},
                          {"/proc/self/fd/01", NoDescriptor},
                          {"/proc/self/fd/x", NoDescriptor},
                          {"/dev/fd/99999999999", NoDescriptor},
                          {"/proc/self/fd/1/x", NoDescriptor},
                          {"/proc/78/fd/1", std::nullopt}, // another process's
                          {"/proc/self/fd", std::nullopt},
                          {"/dev/null", std::nullopt},
                          {"/tmp/dev/stdout", std::nullopt},
                          {"/proc/77/task/x/fd/1", std::nullopt}}) {
        // 77 stands for this process's own id, so "/proc/77/fd/12" is its descriptor 12 and
        // "/proc/78/fd/1" is not its own. The thread id after "task" may differ from it, as 78
        // does, but has to be a number.
        EXPECT_EQ(descriptorNamed(c.path, 77), c.descriptor) << c.path;
    }
}

TEST(PageNames, ANameTooLongForAFileSystem) {
    EXPECT_FALSE(nameTooLong(std::string(255, 'n')));
    EXPECT_TRUE(nameTooLong(std::string(256, 'n')));
    // The limit of 255 holds for each name between slashes, not for their sum: this path has 259
    // bytes and passes, while a directory's name of 256 fails below though the page's own is
    // short.
    EXPECT_FALSE(nameTooLong("web/" + std::string(255, 'n')));
    EXPECT_TRUE(nameTooLong(std::string(256, 'd') + "/page.html"));
    // Slashes alone hold no name that could be too long, so these two lines test the limit on the
    // whole path: 4095 bytes pass and 4096 do not.
    EXPECT_FALSE(nameTooLong(std::string(4095, '/')));
    EXPECT_TRUE(nameTooLong(std::string(4096, '/')));
}

TEST(PageNames, WhatIsDoneWithAPageTarget) {
    // The -1 fills the descriptor's place where none is written through. The refusal stays Unknown
    // unless a row expects a more exact reason.
    const auto refused = [](std::uint8_t code, Refusal refusal = Refusal::Unknown) {
        return PageDecision{PageWay::Refuse, code, -1, refusal};
    };
    const PageDecision replace{PageWay::Replace, 0, -1, Refusal::Unknown};
    struct Case {
        const char* what;
        PageFacts facts;
        PageDecision decision;
    };
    // Sets the kind of file reached and leaves the other facts at their defaults, so each case
    // below differs from a plain one just by what it sets.
    const auto facts = [](FileKind reached) {
        PageFacts f;
        f.reached = reached;
        return f;
    };
    auto gameName = facts(FileKind::None);
    gameName.gameNameInGameDirectory = true;
    // nameKnown speaks of the name itself and reachedKnown of the file a link leads to. Replacing
    // a link leaves the game file behind it alone, so linkToGame may be replaced, but a hard link
    // is refused.
    auto hardLink = facts(FileKind::Regular);
    hardLink.nameKnown = true;
    auto linkToGame = facts(FileKind::Regular);
    linkToGame.reachedKnown = true;
    // The same file reached through a descriptor is refused, since there the bytes would go into
    // the game file rather than replace a link.
    auto descriptorToGame = linkToGame;
    descriptorToGame.namedDescriptor = 3;
    auto stdoutPipe = facts(FileKind::Other);
    stdoutPipe.namedDescriptor = 1;
    auto stdoutFile = facts(FileKind::Regular);
    stdoutFile.standardStream = 1;
    auto notOpen = facts(FileKind::None);
    notOpen.namedDescriptor = 9;
    auto noNumber = facts(FileKind::None);
    noNumber.namedDescriptor = NoDescriptor;
    auto deviceAsStream = facts(FileKind::Other);
    deviceAsStream.standardStream = 2;
    // A block device is refused even where it is a standard stream or a named descriptor, so its
    // check has to come before the choice of a way through the descriptor.
    auto blockAsStream = facts(FileKind::BlockDevice);
    blockAsStream.standardStream = 1;
    auto blockDescriptor = facts(FileKind::BlockDevice);
    blockDescriptor.namedDescriptor = 4;
    auto readOnly = facts(FileKind::Regular);
    readOnly.readOnly = true;
    auto readOnlyDevice = facts(FileKind::Other);
    readOnlyDevice.readOnly = true;
    auto foreseen = facts(FileKind::None);
    foreseen.foreseenReport = true;
    // Two facts that would each refuse are set together to fix their order: the path through a
    // foreseen report must win with 3, where the game name alone gives 5.
    auto throughForeseen = facts(FileKind::None);
    throughForeseen.foreseenOnTheWay = true;
    throughForeseen.gameNameInGameDirectory = true;
    auto appendOnlyDirectory = facts(FileKind::Regular);
    appendOnlyDirectory.directoryAppendOnly = true;
    auto deviceInAppendOnly = facts(FileKind::Other);
    deviceInAppendOnly.directoryAppendOnly = true;
    // The expected refusal is Unknown and not DirectoryAppendOnly, which shows that the game name
    // is decided before the directory.
    auto gameNameInAppendOnly = gameName;
    gameNameInAppendOnly.directoryAppendOnly = true;
    for (const Case& c :
         {Case{"a new name", facts(FileKind::None), replace},
          {"a plain file", facts(FileKind::Regular), replace},
          {"a link to a game file is replaced", linkToGame, replace},
          {"a directory", facts(FileKind::Directory), refused(5, Refusal::IsDirectory)},
          {"a device", facts(FileKind::Other), {PageWay::ThroughDevice, 0, -1, {}}},
          {"in an append-only directory",
           appendOnlyDirectory,
           {PageWay::Refuse, 5, -1, Refusal::DirectoryAppendOnly}},
          {"a device in an append-only directory",
           deviceInAppendOnly,
           {PageWay::ThroughDevice, 0, -1, {}}},
          {"a game file's name in an append-only directory", gameNameInAppendOnly, refused(5)},
          {"a game file's name", gameName, refused(5)},
          {"a hard link to a game file", hardLink, refused(5)},
          {"a descriptor of a game file", descriptorToGame, refused(5)},
          {"standard output, a pipe", stdoutPipe, {PageWay::ThroughDescriptor, 0, 1, {}}},
          {"standard output, a file", stdoutFile, {PageWay::ThroughDescriptor, 0, 1, {}}},
          {"a device as standard error", deviceAsStream, {PageWay::ThroughDescriptor, 0, 2, {}}},
          {"a descriptor not open", notOpen, refused(6)},
          {"no descriptor's number", noNumber, refused(6)},
          {"a block device", facts(FileKind::BlockDevice), refused(5, Refusal::BlockDevice)},
          {"a block device as standard output", blockAsStream, refused(5, Refusal::BlockDevice)},
          {"a descriptor of a block device", blockDescriptor, refused(5, Refusal::BlockDevice)},
          {"a read-only file (Windows)", readOnly, refused(5)},
          {"a device that says it is read-only",
           readOnlyDevice,
           {PageWay::ThroughDevice, 0, -1, {}}},
          {"a report the dry run foresaw", foreseen, refused(5)},
          {"a path through a report the dry run foresaw", throughForeseen, refused(3)}}) {
        EXPECT_EQ(decidePage(c.facts), c.decision) << c.what;
    }
}

TEST(PageNames, WhenAReportIsRefused) {
    struct Case {
        const char* what;
        ReportFacts facts;
        std::optional<std::uint8_t> code;
    };
    // The facts are given by position: the kind of file reached, whether it is one of the game's,
    // whether it is the other report, and the name a link would make in the game directory, empty
    // when there is none to judge. A game file's name is refused in any case, a report's name just
    // when its case differs: "RANKINGS.TXT" gives 5, "rankings.txt" passes.
    for (const Case& c : {
             Case{"a new report", {FileKind::None, false, false, "rankings.ans"}, std::nullopt},
             {"a report of its own", {FileKind::Regular, false, false, {}}, std::nullopt},
             {"one of the game's files by another name", {FileKind::Regular, true, false, {}}, 5},
             {"the other report by another name", {FileKind::Regular, false, true, {}}, 5},
             {"where the dry run foresaw the other report", {FileKind::None, false, true, {}}, 5},
             {"a device, which is written to", {FileKind::Other, true, true, {}}, std::nullopt},
             {"made through a link in another directory",
              {FileKind::None, false, false, {}},
              std::nullopt},
             {"made through a link as a game file as spelt",
              {FileKind::None, false, false, "PLAYER.QM"},
              5},
             {"made through a link as a game file in another case",
              {FileKind::None, false, false, "sector.qm"},
              5},
             {"made through a link as the weights",
              {FileKind::None, false, false, "WarCond.Dat"},
              5},
             {"made through a link as a report in another case",
              {FileKind::None, false, false, "RANKINGS.TXT"},
              5},
             {"made through a link as the other report as spelt, which the run then refuses",
              {FileKind::None, false, false, "rankings.txt"},
              std::nullopt},
             {"made through a link under a name of its own",
              {FileKind::None, false, false, "x.ans"},
              std::nullopt},
         }) {
        EXPECT_EQ(decideReport(c.facts), c.code) << c.what;
    }
}

// A dry run opens no FIFO for writing: with no reader it foretells 152, and
// of one it cannot tell it says so rather than guess.
TEST(PageNames, WhatAFifosOpenWouldAnswer) {
    EXPECT_EQ(foreseeFifo(FifoReader::None).code, std::optional<std::uint8_t>(152));
    EXPECT_FALSE(foreseeFifo(FifoReader::None).unknown);
    for (const auto known : {FifoReader::NotAFifo, FifoReader::Reading}) {
        EXPECT_FALSE(foreseeFifo(known).code);
        EXPECT_FALSE(foreseeFifo(known).unknown);
    }
    // An empty code alone would read as an open that succeeds, so a caller has to look at unknown
    // as well.
    EXPECT_FALSE(foreseeFifo(FifoReader::CannotTell).code);
    EXPECT_TRUE(foreseeFifo(FifoReader::CannotTell).unknown);
}

TEST(PageNames, WhenAHistoryIsRefused) {
    struct Case {
        const char* what;
        HistoryFacts facts;
        std::optional<HistoryRefusal> refusal;
    };
    const auto reaching = [](FileKind reached) {
        HistoryFacts f;
        f.page.reached = reached;
        return f;
    };
    // A new history also reaches no file, so linkToNothing is what tells a dangling link from it.
    auto dangling = reaching(FileKind::None);
    dangling.linkToNothing = true;
    auto gameName = reaching(FileKind::None);
    gameName.page.gameNameInGameDirectory = true;
    // A page may replace such a link, but a history's line is appended through it and would land
    // in the report.
    auto linkToReport = reaching(FileKind::Regular);
    linkToReport.page.reachedKnown = true;
    auto linkToGame = reaching(FileKind::Regular);
    linkToGame.gameFile = true;
    auto full = reaching(FileKind::Regular);
    full.atSizeLimit = true;
    // Set at the limit as the regular file is, to show that the limit is ignored for a device.
    auto fullDevice = reaching(FileKind::Other);
    fullDevice.atSizeLimit = true;
    auto readOnly = reaching(FileKind::Regular);
    readOnly.page.readOnly = true;
    // The second member is true just for the link that leads nowhere, which shares the code 5 with
    // the plain refusals and could not be told from them otherwise.
    const HistoryRefusal denied{5, false};
    for (const Case& c : {Case{"a new history", reaching(FileKind::None), std::nullopt},
                          {"a history", reaching(FileKind::Regular), std::nullopt},
                          {"a FIFO or a character device", reaching(FileKind::Other), std::nullopt},
                          {"a link that leads to no file", dangling, HistoryRefusal{5, true}},
                          {"a game file's name", gameName, denied},
                          {"a directory", reaching(FileKind::Directory), denied},
                          {"a block device", reaching(FileKind::BlockDevice), denied},
                          {"a link to a report, which the line goes through", linkToReport, denied},
                          {"a link to a game file not yet opened", linkToGame, denied},
                          {"a read-only history (Windows)", readOnly, denied},
                          {"a history at the limit on file size", full, HistoryRefusal{101, false}},
                          {"a device, which no limit holds", fullDevice, std::nullopt}}) {
        EXPECT_EQ(decideHistory(c.facts), c.refusal) << c.what;
    }
}

} // namespace
} // namespace qm::platform
