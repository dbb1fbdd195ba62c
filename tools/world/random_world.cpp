// Seeded random worlds that reach the edges of the rules. The generator is
// written out here so that a seed gives the same world on every platform.
#include "world.h"

namespace qm::world {

namespace {

// All draws go through one 64-bit state, so adding, removing or reordering a draw changes what the
// later draws give for the same seed.
struct Random {
    std::uint64_t state;

    std::uint64_t next() {
        // The step is odd, so the state passes through all 2^64 values before it repeats, and a
        // seed of 0 works as well as another.
        state += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::uint32_t below(std::uint32_t n) { return static_cast<std::uint32_t>(next() % n); }
    bool chance(std::uint32_t percent) { return below(100) < percent; }
    template <typename T, std::size_t N> T pick(const T (&choices)[N]) {
        return choices[below(static_cast<std::uint32_t>(N))];
    }
    std::int32_t any32() { return static_cast<std::int32_t>(static_cast<std::uint32_t>(next())); }
};

// Values that make ties likely, with a few near the 32-bit edges.
std::int32_t assetValue(Random& r) {
    static constexpr std::int32_t edges[] = {0,         1,          2147483647, -1,
                                             536870912, 1073741824, 858993460};
    if (r.chance(5)) {
        return r.pick(edges);
    }
    // Rolled only when the first roll fails, so it applies to 3 percent of the remaining 95, about
    // 2.85 percent of values.
    if (r.chance(3)) {
        return r.any32();
    }
    return static_cast<std::int32_t>(r.below(4) * 25);
}

std::string weightLine(Random& r) {
    static constexpr const char* lines[] = {
        "25",         " 10", "-3 apples", "$1F", "-$10", "70000", "abc",  "",  "   ",
        "2147483648", "+7",  "3.5",       "\t5", "$",    "65535", "0x1F", "-", "1"};
    return r.pick(lines);
}

// Overwrites the whole record, so it has to run before the fields with a meaning are written.
void fillUninterpreted(Random& r, GameRecord& record) {
    for (std::size_t i = 0; i < RecordSize; ++i) {
        record.bytes[i] = static_cast<std::uint8_t>(r.next());
    }
}

void makePlayer(Random& r, World& world, int p) {
    auto& record = world.players[static_cast<std::size_t>(p)];
    fillUninterpreted(r, record);
    record.bytes[field::active] = r.chance(80) ? static_cast<std::uint8_t>(1 + r.below(255)) : 0;
    // For player 7 this gives 0 in 10 percent of cases, -7 in 4.5 percent and 7 in the other 85.5.
    writeInt32(record, field::owner, r.chance(10) ? 0 : (r.chance(5) ? -p : p));
    writeInt32(record, field::exempt, r.chance(10) ? static_cast<std::int32_t>(1 + r.below(3)) : 0);
    writeInt32(record, field::assetB,
               r.chance(8) ? -static_cast<std::int32_t>(1 + r.below(9)) : assetValue(r));
    for (const auto offset : {field::assetA, field::assetC, field::assetD, field::assetE,
                              field::assetF, field::fighters, field::assetG}) {
        writeInt32(record, offset, assetValue(r));
    }
    writeInt32(record, field::team,
               r.chance(30) ? -static_cast<std::int32_t>(1 + r.below(3))
                            : static_cast<std::int32_t>(r.below(9)));
    // The two flags are rolled independently, so about 16 percent of ships have both set and 36
    // percent neither.
    record.bytes[field::isFed] = r.chance(40) ? static_cast<std::uint8_t>(1 + r.below(255)) : 0;
    record.bytes[field::isKlng] = r.chance(40) ? static_cast<std::uint8_t>(1 + r.below(255)) : 0;
    // Names of every length, some with a length byte beyond the field.
    const auto length = r.chance(10) ? 46 + r.below(210) : r.below(46);
    record.bytes[field::shipName] = static_cast<std::uint8_t>(length);
    // A length byte of 200 still gets just 45 letters, which keeps the write inside the field.
    // After a shorter name the random fill stays.
    for (std::size_t i = 0; i < 45 && i < length; ++i) {
        record.bytes[field::shipName + 1 + i] = static_cast<std::uint8_t>('A' + r.below(26));
    }
}

void makeSector(Random& r, World& world, int s) {
    auto& record = world.sectors[static_cast<std::size_t>(s)];
    fillUninterpreted(r, record);
    static constexpr std::int32_t owners[] = {-5, 0, 1, 256, 257, 258, 81, 300};
    // Mostly a player from 2 to 80, the range makePlayer is run for. The list adds the neighbours
    // 1 and 81, and 256 to 258, whose low bytes are 0 to 2.
    const std::int32_t owner =
        r.chance(70) ? static_cast<std::int32_t>(2 + r.below(79)) : r.pick(owners);
    static constexpr std::int32_t fighters[] = {-3, 0, 858993460, 2147483647, 429496729};
    writeInt32(record, field::owner, owner);
    writeInt32(record, field::fighters,
               r.chance(85) ? static_cast<std::int32_t>(1 + r.below(50)) : r.pick(fighters));
}

} // namespace

World randomWorld(std::uint64_t seed) {
    Random r{seed};
    World world;
    // Records 0 and 1 keep this random fill, since the loop below starts at 2.
    for (auto& record : world.players) {
        fillUninterpreted(r, record);
    }
    for (int p = 2; p <= 80; ++p) {
        makePlayer(r, world, p);
    }
    for (int s = 0; s <= 1000; ++s) {
        makeSector(r, world, s);
    }
    // Sometimes longer files than needed: the extra records must not change.
    if (r.chance(30)) {
        world.players.resize(81 + r.below(120));
        world.sectors.resize(1001 + r.below(20));
        for (std::size_t i = 81; i < world.players.size(); ++i) {
            fillUninterpreted(r, world.players[i]);
        }
        for (std::size_t i = 1001; i < world.sectors.size(); ++i) {
            fillUninterpreted(r, world.sectors[i]);
        }
    }
    // The size runs from 0 to one byte short of five records, so the file can be empty or end
    // inside a record.
    world.port.resize(r.below(5) * RecordSize + r.below(RecordSize));
    for (auto& b : world.port) {
        b = static_cast<std::uint8_t>(r.next());
    }
    const char* ends[] = {"\r\n", "\r", "\n"};
    // The fallback pick can return the first entry too, so it is used in about 90 percent of
    // worlds and the other two in 5 percent each.
    const char* end = r.chance(85) ? ends[0] : r.pick(ends);
    world.weights = "random world " + std::to_string(seed) + end + weightLine(r) + end +
                    weightLine(r) + end + weightLine(r) + (r.chance(10) ? "\x1a" : end);
    return world;
}

} // namespace qm::world
