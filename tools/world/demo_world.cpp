// The demo game: a small, fixed galaxy that reads like a real one.
#include "world.h"

namespace qm::world {

namespace {

// Turns a table of ships into a World held in memory. Each row becomes one player record, numbered
// from 2 in table order, and its posted fighters are dealt out over sectors that no other ship
// uses. The sector counter runs on from ship to ship, so a change to one row's posted count moves
// the sectors of the rows below it. Nothing is random, so every call gives the same world.
enum Type { Fed, Rom, Klng, FedKlng };

// The rows below fill these members by position, so a member added or moved here shifts the
// numbers of every row, often with no complaint from the compiler. The last two have defaults, and
// most rows leave them out.
struct DemoShip {
    const char* name;
    Type type;
    std::int32_t team;      // negative: no team
    std::int32_t credits;   // asset A
    std::int32_t holds;     // asset B; negative leaves the ship unranked
    std::int32_t torpedoes; // asset C
    std::int32_t shields;   // asset D, weighted by line 2 of warcond.dat
    std::int32_t cloaks;    // asset E, line 3
    std::int32_t mines;     // asset F, line 4
    std::int32_t fighters;  // on board
    std::int32_t beacons;   // asset G
    std::int32_t posted;    // fighters posted in sectors
    bool exempt = false;
    bool active = true;
};

// The last row must stay last: demoWorld clears the owner of whichever player it wrote last. New
// ships go above it.
const DemoShip Ships[] = {
    {"Sysop's Shuttle", Fed, -1, 900000, 500, 400, 900, 90, 90, 5000, 200, 0, true},
    {"Iron Duchess", Fed, 1, 182000, 120, 80, 150, 4, 12, 2400, 14, 3600},
    {"Vigilant", Fed, 1, 96500, 90, 40, 110, 0, 8, 1800, 6, 1250},
    {"Red Sky at Morning", Klng, 2, 143000, 150, 120, 60, 12, 30, 3100, 22, 2200},
    {"Kessel Runner", Rom, -1, 210500, 60, 15, 40, 20, 0, 900, 3, 0},
    {"Bird of Prey", Klng, 2, 77000, 110, 95, 75, 8, 22, 2650, 11, 1800},
    {"Lantern Fish", Rom, 3, 15500, 40, 6, 20, 0, 2, 300, 1, 40},
    {"Ardent", Fed, 4, 64000, 75, 30, 90, 2, 6, 1200, 9, 700},
    {"Nightjar", Rom, 3, 88000, 55, 25, 30, 35, 4, 750, 5, 320},
    {"Tamsin's Revenge", Klng, -1, 120000, 130, 70, 80, 6, 18, 2000, 17, 950},
    {"Pale Horse", Rom, -1, 5000, 10, 0, 5, 0, 0, 50, 0, 0, false, false},
    {"Quiet Harbour", Fed, 4, 41000, 80, 10, 60, 0, 3, 600, 2, 150},
    {"Gorkon's Hammer", Klng, 2, 99000, 100, 110, 90, 10, 25, 2900, 19, 2700},
    {"Starling", Rom, 5, 23000, 35, 5, 15, 4, 1, 200, 0, 60},
    {"Mercy", Fed, 1, 57000, 65, 28, 70, 1, 5, 1100, 7, 480},
    {"Double Agent", FedKlng, 6, 134000, 95, 60, 85, 15, 14, 1700, 12, 1100},
    {"Wayfarer", Rom, 5, 31000, 45, 12, 25, 6, 2, 400, 2, 90},
    {"Broken Compass", Rom, -1, 800, -5, 0, 0, 0, 0, 0, 0, 0}, // bankrupt: unranked
    {"The Long Night", Klng, 6, 66000, 85, 90, 55, 9, 20, 2300, 10, 1600},
    {"Halcyon", Fed, 4, 72000, 70, 35, 95, 3, 7, 1300, 8, 820},
    {"Magpie", Rom, 3, 47000, 50, 14, 22, 28, 3, 520, 4, 210},
    {"Ember", Klng, -1, 18000, 30, 40, 20, 2, 8, 900, 3, 130},
    {"Constellation", Fed, 1, 250000, 140, 100, 180, 5, 15, 3300, 25, 4100},
    {"Salt and Iron", Rom, 5, 52000, 60, 20, 35, 18, 5, 650, 6, 380},
    {"Vorlash", Klng, 2, 38000, 70, 65, 40, 4, 16, 1500, 5, 560},
    {"Far Meridian", Fed, -1, 28000, 40, 12, 45, 0, 2, 350, 1, 0},
    {"Smuggler's Luck", Rom, -1, 175000, 30, 8, 10, 40, 0, 600, 2, 240},
    {"Stormcrow", Klng, 6, 81000, 90, 85, 70, 7, 21, 2500, 13, 1400},
    {"Dawn Treader", Fed, 4, 12000, 25, 4, 30, 0, 1, 150, 0, 20},
    {"Old Reliable", Rom, 3, 60000, 65, 18, 28, 12, 3, 800, 5, 0},
    {"Empty Berth", Rom, -1, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

} // namespace

World demoWorld() {
    World world;
    world.weights = "War conditions: weights of shields, cloaks and mines\r\n10\r\n25\r\n5\r\n";
    world.port.assign(40 * RecordSize, 0);
    int sector = 1;
    int p = 2;
    for (const auto& ship : Ships) {
        auto& r = world.rankedPlayer(p, ship.credits);
        setShipName(r, ship.name);
        r.bytes[field::active] = ship.active ? 1 : 0;
        writeInt32(r, field::exempt, ship.exempt ? 1 : 0);
        writeInt32(r, field::assetB, ship.holds);
        writeInt32(r, field::assetC, ship.torpedoes);
        writeInt32(r, field::assetD, ship.shields);
        writeInt32(r, field::assetE, ship.cloaks);
        writeInt32(r, field::assetF, ship.mines);
        writeInt32(r, field::fighters, ship.fighters);
        writeInt32(r, field::assetG, ship.beacons);
        writeInt32(r, field::team, ship.team);
        // Rom has no flag of its own: a player with both flags at 0 is listed as ROM. FedKlng sets
        // both.
        r.bytes[field::isFed] = ship.type == Fed || ship.type == FedKlng;
        r.bytes[field::isKlng] = ship.type == Klng || ship.type == FedKlng;
        // Posted fighters spread over a few sectors of their own.
        for (std::int32_t left = ship.posted; left > 0 && sector <= 1000; ++sector) {
            // At most 500 go into one sector, so 1250 posted fighters become 500, 500 and 250.
            const std::int32_t here = left > 500 ? 500 : left;
            // Steps of 7 scatter the sectors: 1 gives 8, 2 gives 15, and 143 wraps round to 2. As
            // 7 and 1000 share no factor, the counts 1 to 1000 give 1000 different sectors, all
            // from 1 to 1000, and no posting lands on another.
            world.postFighters(sector * 7 % 1000 + 1, p, here);
            left -= here;
        }
        ++p;
    }
    // The empty berth is a player slot nobody has taken.
    writeInt32(world.players[static_cast<std::size_t>(p - 1)], field::owner, 0);
    return world;
}

} // namespace qm::world
