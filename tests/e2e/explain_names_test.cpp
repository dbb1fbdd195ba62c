// --explain finds a ship by its name as the bulletin shows it: what a sysop
// types (UTF-8 on Linux, any text on a Windows console) is matched against
// the glyphs of the stored CP437 bytes, with ASCII letters in any case.
#include "program.h"
#include "test_world.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

world::World accentedWorld() {
    world::World w;
    setShipName(w.rankedPlayer(2, 100), "Zo\x89");   // CP437 0x89 shows as ë
    setShipName(w.rankedPlayer(3, 50), "\x80"        // CP437 0x80 shows as Ç
                                       "a va \x9b"); // and 0x9B as ¢
    setShipName(w.rankedPlayer(4, 10), "Plain");
    return w;
}

TEST(ExplainNames, AShipIsFoundByTheNameAsShown) {
    const struct {
        const char* typed;
        const char* firstLine;       // nullptr: no such player
        const char* shown = nullptr; // how the refusal shows typed, where not as it is
    } cases[] = {
        {"Zoë", "Player 2: Zoë (team 0, ROM)\n"},
        {"zoë", "Player 2: Zoë (team 0, ROM)\n"},
        {"ZOë", "Player 2: Zoë (team 0, ROM)\n"},
        {"ë", "Player 2: Zoë (team 0, ROM)\n"},
        {"Ça", "Player 3: Ça va ¢ (team 0, ROM)\n"},
        {"ÇA VA", "Player 3: Ça va ¢ (team 0, ROM)\n"},
        {"va ¢", "Player 3: Ça va ¢ (team 0, ROM)\n"},
        {"plain", "Player 4: Plain (team 0, ROM)\n"},
        // Only ASCII letters are taken in either case.
        {"ça", nullptr},
        {"ZOË", nullptr},
        // The stored byte is not what is shown; the refusal shows it
        // escaped, as no UTF-8.
        {"Zo\x89", nullptr, "Zo\\x89"},
    };
    test::TempDir dir;
    accentedWorld().writeTo(dir.path());
    const std::string weights = "Weights from warcond.dat: D 0, E 0, F 0\n\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto explained =
            test::runQmrankIn(dir.path(), test::withArguments({"--explain", c.typed}));
        if (c.firstLine == nullptr) {
            EXPECT_EQ(explained.status, 64);
            EXPECT_EQ(explained.out, "");
            EXPECT_EQ(explained.err, std::string("qmrank: no player whose ship name holds '") +
                                         (c.shown != nullptr ? c.shown : c.typed) +
                                         "' (players are 2 to 80)\n");
            continue;
        }
        EXPECT_EQ(explained.status, 0) << explained.err;
        EXPECT_TRUE(explained.out.starts_with(weights + c.firstLine)) << explained.out;
    }
}

} // namespace
} // namespace qm
