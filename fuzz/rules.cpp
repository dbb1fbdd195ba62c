/*
 * Works out from raw file bytes the values, order and rows a ranking run must produce. The weights
 * go into valuesOf, its values into rankedOrder, and order and values together into reportRows; no
 * state is kept between calls. Two values are markers all the way through: -1 for a player who is
 * not ranked and -5 for a value that overflowed. Record n starts at n times the record size, and
 * lengths are not checked, so the caller must pass at least 81 player records and 1001 sector
 * records.
 */
#include "rules.h"

#include "gamedata/game_record.h"

#include <algorithm>
#include <cstdio>

namespace rules {

namespace {

// The lowest byte comes first, whatever the byte order of the machine: 1, 2, 0, 0 gives 513.
// Collecting in an unsigned value keeps the shift into the top bit well defined.
std::int32_t int32At(const Bytes& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        v |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
    }
    return static_cast<std::int32_t>(v);
}

constexpr std::size_t Record = qm::RecordSize;
namespace F = qm::field;

std::int32_t field(const Bytes& file, int record, std::size_t offset) {
    return int32At(file, static_cast<std::size_t>(record) * Record + offset);
}

// The number a text begins with: spaces, a sign, "$" for hexadecimal, then
// digits up to the first that does not belong or would overflow; no digit
// at all is 0.
std::int16_t leadingNumber(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i++] == '-';
    }
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    }
    // Hexadecimal may fill all 32 bits, decimal stops at 2147483647 whatever the sign.
    // "2147483648" therefore loses its last digit and reads as 214748364.
    const std::uint64_t most = base == 16 ? 0xFFFFFFFFull : 2147483647ull;
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int digit = -1;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        }
        if (digit < 0 ||
            value * static_cast<std::uint64_t>(base) + static_cast<unsigned>(digit) > most) {
            break;
        }
        value = value * static_cast<std::uint64_t>(base) + static_cast<unsigned>(digit);
    }
    // The sign is applied before the cut to 16 bits, and the cut wraps: "70000" gives 4464,
    // "$FFFF" gives -1.
    const auto bits = static_cast<std::uint32_t>(negative ? 0 - value : value);
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(bits & 0xFFFF));
}

// Aligns to the right and never cuts, so a text wider than its column pushes the rest of the row
// along.
std::string padded(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

} // namespace

Weights weightsOf(const Bytes& file) {
    Bytes content(file.begin(), std::find(file.begin(), file.end(), std::uint8_t{26}));
    std::vector<std::string> lines;
    std::size_t at = 0;
    // Past the end of the content this goes on adding empty lines, which read as 0, so the indexes
    // below always exist. "x", CR, "5" gives the weights 5, 0 and 0.
    while (lines.size() < 4) {
        const auto cr = std::find(content.begin() + static_cast<std::ptrdiff_t>(at), content.end(),
                                  std::uint8_t{13});
        const std::size_t end = static_cast<std::size_t>(cr - content.begin());
        std::string line(content.begin() + static_cast<std::ptrdiff_t>(at), cr);
        // What lies beyond 160 characters is dropped and does not move into the next line.
        lines.push_back(line.substr(0, 160));
        at = std::min(content.size(), end + 1);
        // LF is skipped only straight after CR; an LF alone stays part of its line.
        if (end < content.size() && at < content.size() && content[at] == 10) {
            ++at;
        }
    }
    return {leadingNumber(lines[1]), leadingNumber(lines[2]), leadingNumber(lines[3])};
}

std::vector<std::int32_t> valuesOf(const Bytes& players, const Bytes& sectors,
                                   const Weights& weights) {
    // Players skipped below keep this -1, as do the unused entries 0 and 1.
    std::vector<std::int32_t> values(81, -1);
    for (int p = 2; p <= 80; ++p) {
        const auto get = [&](std::size_t offset) {
            return static_cast<std::int64_t>(field(players, p, offset));
        };
        if (get(F::assetB) < 0 || get(F::owner) == 0) {
            continue; // not ranked
        }
        if (get(F::exempt) != 0) {
            values[static_cast<std::size_t>(p)] = 0; // exempt
            continue;
        }
        // The sum is taken in 64 bits and then cut to its low 32, which gives 32-bit wraparound
        // without signed overflow. 2147483648 turns negative and becomes -5, while 4294967296
        // would wrap to 0 and go unnoticed.
        const std::int64_t sum = 4 * (get(F::assetA) + get(F::assetB)) +
                                 50 * (get(F::assetC) + get(F::assetG)) +
                                 weights.d * get(F::assetD) + weights.e * get(F::assetE) +
                                 weights.f * get(F::assetF) + get(F::fighters);
        auto value = static_cast<std::int32_t>(static_cast<std::uint32_t>(sum & 0xFFFFFFFF));
        if (value < 0) {
            value = -5;
        }
        const bool bonus =
            players[static_cast<std::size_t>(p) * Record + F::active] != 0 && get(F::owner) > 0;
        // The loop must stop at -5: a further sector with one fighter would add 5 and turn the
        // marker into an ordinary 0.
        for (int s = 1; s <= 1000 && bonus && value != -5; ++s) {
            const std::int32_t owner = field(sectors, s, F::owner);
            const std::int32_t fighters = field(sectors, s, F::fighters);
            // Only the low byte of the owner names the player, so an owner of 258 counts for
            // player 2.
            if (owner > 1 && fighters > 0 && (owner & 0xFF) == p) {
                const std::int64_t total = std::int64_t{value} + 5 * std::int64_t{fighters};
                value = static_cast<std::int32_t>(static_cast<std::uint32_t>(total & 0xFFFFFFFF));
                value = value < 0 ? -5 : value;
            }
        }
        values[static_cast<std::size_t>(p)] = value;
    }
    return values;
}

std::vector<int> rankedOrder(const std::vector<std::int32_t>& values) {
    // There is always one group more than there are overflowed players, and overflowed[g - 1]
    // stands between groups g - 1 and g.
    std::vector<std::vector<int>> groups(1);
    std::vector<int> overflowed;
    for (int p = 2; p <= 80; ++p) {
        const std::int32_t v = values[static_cast<std::size_t>(p)];
        if (v == -5) {
            overflowed.push_back(p);
            groups.emplace_back();
        } else if (v != -1) {
            groups.back().push_back(p);
        }
    }
    std::vector<int> order;
    // With values 10, -5, 7 and 9 for players 2 to 5, the groups are {2} and {4, 5}, and the order
    // comes out as 5, 4, 3, 2.
    for (std::size_t g = groups.size(); g-- > 0;) {
        auto group = groups[g];
        // The groups were filled by ascending number, so a stable sort is enough to settle ties.
        std::stable_sort(group.begin(), group.end(), [&](int a, int b) {
            return values[static_cast<std::size_t>(a)] > values[static_cast<std::size_t>(b)];
        });
        order.insert(order.end(), group.begin(), group.end());
        if (g > 0) {
            order.push_back(overflowed[g - 1]);
        }
    }
    return order;
}

std::string reportRows(const Bytes& players, const std::vector<int>& order,
                       const std::vector<std::int32_t>& values) {
    std::string rows;
    int rank = 0;
    for (const int p : order) {
        // Counted before the exempt test, so an exempt player uses up a rank and leaves a gap in
        // the printed numbers.
        ++rank;
        const std::size_t base = static_cast<std::size_t>(p) * Record;
        if (field(players, p, F::exempt) != 0) {
            continue; // exempt: ranked, but no row
        }
        // The length byte can claim more than the field holds; the cap keeps the name inside it.
        const std::size_t length =
            std::min(std::size_t{players[base + F::shipName]}, qm::ShipNameCapacity);
        std::string name(players.begin() + static_cast<std::ptrdiff_t>(base + F::shipName + 1),
                         players.begin() +
                             static_cast<std::ptrdiff_t>(base + F::shipName + 1 + length));
        const std::int32_t team = field(players, p, F::team);
        rows += padded(std::to_string(rank), 4) +
                padded(std::to_string(values[static_cast<std::size_t>(p)]), 14) +
                padded(name + " #" + std::to_string(p), 27) +
                padded(team < 0 ? "NONE" : std::to_string(team), 6);
        // Each marker brings its own line end, so a player with both flags set gets FED on the row
        // and KLNG on a line of its own.
        const bool fed = players[base + F::isFed] != 0, klng = players[base + F::isKlng] != 0;
        rows += fed ? "  FED\r\n" : "";
        rows += !fed && !klng ? "  ROM\r\n" : "";
        rows += klng ? "  KLNG\r\n" : "";
    }
    return rows;
}

} // namespace rules
