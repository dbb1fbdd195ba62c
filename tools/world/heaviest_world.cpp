// The costliest run: each player is inserted at the end of the list built
// so far, so every insertion walks the whole list, and every sector holds
// fighters that the bonus pass credits to an eligible player.
#include "world.h"

namespace qm::world {

World heaviestWorld() {
    World world;
    world.weights = "Heaviest world\r\n1\r\n1\r\n1\r\n";
    for (int p = 2; p <= 80; ++p) {
        // Descending base values 4000 apart: no bonus (at most 13 x 5) can
        // change the order, so every later player goes to the end.
        auto& r = world.rankedPlayer(p, 1000 * (100 - p));
        setShipName(r, "Heavy " + std::to_string(p));
        writeInt32(r, field::team, p % 5);
        r.bytes[field::isFed] = p % 3 == 0;
        r.bytes[field::isKlng] = p % 3 == 1;
    }
    for (int s = 1; s <= 1000; ++s) {
        world.postFighters(s, 2 + s % 79, 1);
    }
    return world;
}

} // namespace qm::world
