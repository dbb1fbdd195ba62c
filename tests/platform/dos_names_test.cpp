// The one rule for which entry of a directory stands for a name the program
// asks for, and which names are the game's, in any case.
#include "platform/dos_names.h"

#include <gtest/gtest.h>

namespace qm::platform {
namespace {

TEST(NameOnDisk, TheEntryThatStandsForAName) {
    using Entries = std::vector<std::string>;
    const struct {
        const char* what;
        Entries entries;
        std::optional<std::string> entry;
        Entries several;
    } cases[] = {
        {"as spelt", {"SECTOR.QM", "PLAYER.QM"}, "PLAYER.QM", {}},
        {"as spelt beside others in other cases",
         {"player.qm", "PLAYER.QM", "Player.QM"},
         "PLAYER.QM",
         {}},
        {"one in other case", {".", "..", "player.qm", "PORT.QM"}, "player.qm", {}},
        {"several in other cases, none guessed",
         {"player.qm", "Player.QM", "PLAYER.qm"},
         std::nullopt,
         {"PLAYER.qm", "Player.QM", "player.qm"}},
        {"none", {"PLAYER.Q", "PLAYER.QM.bak", "PLAYER.QM "}, std::nullopt, {}},
        {"an empty directory", {}, std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const FoundName found = findName("PLAYER.QM", c.entries);
        EXPECT_EQ(found.entry, c.entry);
        EXPECT_EQ(found.several, c.several);
    }
    EXPECT_EQ(severalNames({"Player.QM", "player.qm"}), "Player.QM, player.qm");
}

TEST(NameOnDisk, TheGamesFilesInAnyCase) {
    EXPECT_EQ(gameFileNamed("player.qm"), "PLAYER.QM");
    EXPECT_EQ(gameFileNamed("WARCOND.DAT"), "warcond.dat");
    EXPECT_EQ(gameFileNamed("Rankings.Txt"), "rankings.txt");
    EXPECT_EQ(gameFileNamed("rankings.htm"), std::nullopt);
    for (const char* name : {"PLAYER.QM", "sector.qm", "Port.Qm", "warcond.DAT"}) {
        EXPECT_TRUE(isGameDataName(name)) << name;
    }
    for (const char* name : {"rankings.ans", "RANKINGS.TXT", "PLAYER.QM.bak", ""}) {
        EXPECT_FALSE(isGameDataName(name)) << name;
    }
}

} // namespace
} // namespace qm::platform
