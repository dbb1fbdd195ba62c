// padLeft right-aligns without ever shortening; intText is plain decimal,
// groupedText sets the thousands apart.
#include "report/text.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

// INT32_MIN is the edge case: its magnitude does not fit in 32 bits, so negating it as an int32
// would overflow.
TEST(IntText, DecimalValues) {
    const std::pair<std::int32_t, const char*> cases[] = {
        {0, "0"},
        {7, "7"},
        {-123, "-123"},
        {2147483647, "2147483647"},
        {INT32_MIN, "-2147483648"},
        {-5, "-5"},
        {1000, "1000"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(intText(value), text);
    }
}

// The sign is no digit of a group: -1234567 gives "-1,234,567", and -5 gets no comma. INT64_MIN
// has no positive counterpart in 64 bits.
TEST(GroupedText, ThousandsAreSetApart) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {16362, "16,362"},
        {-5, "-5"},
        {-1234567, "-1,234,567"},
        {2147483648, "2,147,483,648"},
        {INT64_MIN, "-9,223,372,036,854,775,808"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(groupedText(value), text);
    }
}

// A width at or below the text's length, zero and negative included, adds nothing. Length has a
// cap apart from the width: 170 characters come back as 160.
TEST(PadLeft, RightAlignsAndNeverShortens) {
    EXPECT_EQ(padLeft("1", 4), "   1");
    EXPECT_EQ(padLeft("12345", 4), "12345");
    EXPECT_EQ(padLeft("abcd", 4), "abcd");
    EXPECT_EQ(padLeft("", 3), "   ");
    EXPECT_EQ(padLeft("x", 0), "x");
    EXPECT_EQ(padLeft("x", -4), "x");
    EXPECT_EQ(padLeft(std::string(170, 'y'), 4), std::string(160, 'y'));
}

} // namespace
} // namespace qm
