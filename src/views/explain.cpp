#include "views/explain.h"

#include "gamedata/records.h"
#include "ranking/player_value.h"
#include "ranking/ranking.h"
#include "report/previous_ranks.h"
#include "report/text.h"

#include <algorithm>

namespace qm {

namespace {

GameRecord recordOf(const std::vector<std::uint8_t>& file, std::int32_t p) {
    GameRecord record;
    const auto at = static_cast<std::size_t>(p) * RecordSize;
    if (file.size() >= at + RecordSize) {
        std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(at), RecordSize,
                    record.bytes.begin());
    }
    return record;
}

// The sectors whose fighters count for player p, in ascending order, with
// what each adds by the value arithmetic.
std::vector<BonusSector> creditedSectors(const RunPicture& picture, std::int32_t p,
                                         std::int32_t base) {
    std::vector<BonusSector> sectors;
    std::int32_t value = base;
    for (std::int32_t s = 1; s <= SectorCount; ++s) {
        const GameRecord sector = recordOf(picture.sectors, s);
        const std::int32_t owner = readInt32(sector, field::owner);
        const std::int32_t fighters = readInt32(sector, field::fighters);
        if (creditedPlayer(owner, fighters) != p) {
            continue;
        }
        const std::int32_t added =
            value == OverflowValue ? 0 : static_cast<std::int32_t>(sectorBonus(fighters));
        value = addFighterBonus(value, fighters);
        sectors.push_back(BonusSector{s, owner, fighters, added, value});
    }
    return sectors;
}

void addReasons(PlayerStory& story, const GameRecord& player, bool earns) {
    // player is the record as the run read it; story already holds the
    // outcome.
    auto& why = story.reasons;
    const std::string overflow = std::to_string(OverflowValue);
    const std::int32_t assetB = readInt32(player, field::assetB);
    const std::int32_t owner = readInt32(player, field::owner);
    if (assetB < 0) {
        why.push_back("not ranked: asset B is negative (" + groupedText(assetB) + ")");
    } else if (owner == 0) {
        why.push_back("not ranked: the owner field is 0");
    } else if (story.exempt) {
        why.push_back("exempt: valued at 0, with no fighter bonus and no row in the bulletin");
    }
    if (story.ranked && !story.exempt && !earns) {
        why.push_back(readByte(player, field::active) == 0
                          ? "no fighter bonus: the ship is not active"
                          : "no fighter bonus: the owner field is not positive (" +
                                groupedText(owner) + ")");
    }
    if (story.unpaidSectors > 0) {
        why.push_back("the fighters in " + std::to_string(story.unpaidSectors) +
                      " sector(s) credited to this player earn nothing");
    }
    for (const auto& s : story.bonus) {
        if (s.owner != story.player) {
            why.push_back("sector " + std::to_string(s.sector) + ": owner " + groupedText(s.owner) +
                          " counts as player " + std::to_string(story.player) +
                          " (only its low 8 bits are kept)");
        }
    }
    const bool computed = story.ranked && !story.exempt;
    if (computed && story.base.exact != story.base.sum()) {
        why.push_back("the base value wrapped around: its terms add up to " +
                      groupedText(story.base.exact) + ", kept modulo 2^32 as " +
                      groupedText(story.base.sum()));
    }
    if (computed && story.base.sum() < 0) {
        why.push_back("the base value came out negative, so the value is " + overflow);
    } else if (computed && story.value == OverflowValue) {
        const auto turned = std::find_if(story.bonus.begin(), story.bonus.end(), [](const auto& b) {
            return b.valueAfter == OverflowValue;
        });
        if (turned != story.bonus.end()) {
            why.push_back("the bonus of sector " + std::to_string(turned->sector) +
                          " took the value past 2,147,483,647, so it is " + overflow +
                          " and later sectors add nothing");
        }
    }
    if (story.value == OverflowValue) {
        why.push_back(overflow +
                      " goes to the head of the list when it is inserted; every ranked player "
                      "numbered above it then goes in front of it, so it stands at place " +
                      std::to_string(story.listPlace));
    }
    if (story.fed && story.klng && story.rank) {
        why.push_back("both FED and KLNG are set: the row ends in FED, and a line of its own "
                      "holds KLNG");
    }
    const std::size_t nameColumn = story.shownName.size();
    if (story.rank && nameColumn > static_cast<std::size_t>(NameColumnWidth)) {
        why.push_back("the name column is " + std::to_string(nameColumn) +
                      " characters, more than its " + std::to_string(NameColumnWidth) +
                      ": Team and Type move right");
    }
}

} // namespace

std::vector<PlayerStory> explainPlayers(const RunPicture& picture) {
    const auto before = previousRanks(picture.playersBefore);
    std::vector<std::int32_t> order;
    std::vector<std::int32_t> place(LastRankedPlayer + 1, 0);
    for (const auto& entry : picture.list) {
        order.push_back(entry.player);
        place[static_cast<std::size_t>(entry.player)] = entry.rank;
    }
    for (std::int32_t p = FirstRankedPlayer; p <= LastRankedPlayer; ++p) {
        if (place[static_cast<std::size_t>(p)] == 0) {
            order.push_back(p);
        }
    }
    std::vector<PlayerStory> stories;
    for (const std::int32_t p : order) {
        const GameRecord old = recordOf(picture.playersBefore, p);
        const GameRecord now = recordOf(picture.playersAfter, p);
        PlayerStory story;
        story.player = p;
        story.name = std::string(shipName(now));
        story.shownName = nameCell(story.name, p);
        story.team = readInt32(now, field::team);
        story.fed = readByte(now, field::isFed) != 0;
        story.klng = readByte(now, field::isKlng) != 0;
        story.empty = readInt32(old, field::owner) == 0;
        story.listPlace = place[static_cast<std::size_t>(p)];
        story.ranked = story.listPlace != 0;
        story.exempt = story.ranked && readInt32(now, field::exempt) != 0;
        if (story.ranked && !story.exempt) {
            story.rank = story.listPlace;
        }
        story.value = readInt32(now, field::rankValue);
        story.previousValue = readInt32(old, field::rankValue);
        story.previousRank = before[static_cast<std::size_t>(p)];
        story.assets = Assets{readInt32(old, field::assetA), readInt32(old, field::assetB),
                              readInt32(old, field::assetC), readInt32(old, field::assetD),
                              readInt32(old, field::assetE), readInt32(old, field::assetF),
                              readInt32(old, field::assetG), readInt32(old, field::fighters)};
        story.base = baseTerms(old, picture.weights);
        const bool earns = earnsBonus(old);
        auto credited = creditedSectors(picture, p, baseValue(old, picture.weights));
        if (earns) {
            story.bonus = std::move(credited);
        } else {
            story.unpaidSectors = static_cast<std::int32_t>(credited.size());
        }
        addReasons(story, old, earns);
        if (story.ranked && !story.exempt) {
            for (const auto& warning : picture.weightWarnings) {
                story.reasons.push_back(WeightsNote + warning);
            }
        }
        stories.push_back(std::move(story));
    }
    return stories;
}

} // namespace qm
