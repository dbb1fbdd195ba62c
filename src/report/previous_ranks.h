// Where each player stood before this run: the ranked list built again, by
// the same rule, over the player file as it was before the run changed it
// (but for records that the last run never linked into its list),
// and its rows as the report would have written them.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace qm {

// Indexed by player number (0 to 80): the rank of the row that the stored
// rankValue gives, or none for a player the list would not hold or that is
// exempt (in the list, with no row). Makes its own files in memory; the
// run's open data files are left as they were.
std::vector<std::optional<std::int32_t>> previousRanks(const std::vector<std::uint8_t>& before);

// Whether player's record in the player file as it was before the run
// holds no link of a run's list: the game made it anew since (a newcomer's
// record, every byte 0), so it was on no board, whatever an earlier
// board says of its number.
bool heldNoListLink(const std::vector<std::uint8_t>& before, std::int32_t player);

// board (a history's last line) with every such newcomer taken off: a
// newcomer in a departed player's place is new, not that player.
std::vector<std::optional<std::int32_t>>
withoutNewcomers(std::vector<std::optional<std::int32_t>> board,
                 const std::vector<std::uint8_t>& before);

} // namespace qm
