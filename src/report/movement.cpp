#include "report/movement.h"

#include "report/text.h"

namespace qm {

namespace {

constexpr std::uint8_t Grey = 7, BrightGreen = 10, BrightRed = 12, Yellow = 14;
constexpr char Up = '\x1e', Down = '\x1f';

// The width of the bulletin's own columns, Rank to Type; a row whose name
// pushed Team and Type right is wider.
std::size_t ownWidth(const Line& line) {
    std::size_t width = 0;
    for (const auto& span : line) {
        width += span.text.size();
    }
    return width;
}

} // namespace

std::uint8_t movementColour(std::optional<std::int32_t> movement) {
    if (!movement) {
        return Yellow;
    }
    return *movement > 0 ? BrightGreen : *movement < 0 ? BrightRed : Grey;
}

std::optional<std::int32_t> previousRankOf(const Baseline& before, std::int32_t player) {
    if (player < 0 || static_cast<std::size_t>(player) >= before.size()) {
        return std::nullopt;
    }
    return before[static_cast<std::size_t>(player)];
}

std::optional<std::int32_t> movementOf(std::optional<std::int32_t> previousRank,
                                       std::int32_t rank) {
    if (!previousRank) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(*previousRank) -
                                     static_cast<std::uint32_t>(rank));
}

std::string movementText(std::optional<std::int32_t> movement) {
    if (!movement) {
        return "NEW";
    }
    if (*movement == 0) {
        return "=";
    }
    const auto places = static_cast<std::uint32_t>(*movement);
    const std::uint32_t magnitude = *movement > 0 ? places : 0u - places;
    return (*movement > 0 ? Up : Down) + std::to_string(magnitude);
}

std::vector<Line> bulletinWithMovement(const std::vector<ListEntry>& entries,
                                       const Baseline& before) {
    auto lines = headingLines();
    const std::size_t width = ownWidth(lines[lines.size() - 2]);
    lines[lines.size() - 2].push_back({std::nullopt, "  Move"});
    lines.back().push_back({std::nullopt, "  #**#"});
    for (const auto& entry : entries) {
        if (!hasRow(entry)) {
            continue;
        }
        auto row = rowLines(entry);
        Line& first = row.front();
        const std::size_t used = ownWidth(first);
        const auto movement = movementOf(previousRankOf(before, entry.player), entry.rank);
        first.push_back({std::nullopt, std::string(used < width ? width - used : 0, ' ') + "  "});
        first.push_back({movementColour(movement), movementText(movement)});
        // Back to the grey the rows follow, for the lines after it.
        first.push_back({Grey, ""});
        lines.insert(lines.end(), row.begin(), row.end());
    }
    return lines;
}

} // namespace qm
