// The movement column's words as the bulletin's readers see them, and its
// place after the bulletin's own columns.
#include "report/movement.h"

#include "report/cp437.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(Movement, TheColumnSaysUpDownTheSameOrNew) {
    const struct {
        std::optional<std::int32_t> previous;
        std::int32_t rank;
        std::optional<std::int32_t> movement;
        const char* shown;
    } cases[] = {
        {5, 2, 3, "▲3"},    {1, 3, -2, "▼2"},
        {4, 4, 0, "="},     {std::nullopt, 7, std::nullopt, "NEW"},
        {79, 1, 78, "▲78"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(movementOf(c.previous, c.rank), c.movement) << c.shown;
        EXPECT_EQ(utf8FromCp437(movementText(c.movement)), c.shown);
    }
}

TEST(Movement, APlayerOutsideTheBoardIsNew) {
    const Baseline before{std::nullopt, std::nullopt, 4};
    EXPECT_EQ(previousRankOf(before, 2), 4);
    EXPECT_EQ(previousRankOf(before, 1), std::nullopt);
    EXPECT_EQ(previousRankOf(before, 3), std::nullopt);
    EXPECT_EQ(previousRankOf(before, -1), std::nullopt);
}

} // namespace
} // namespace qm
