// The lenient reading turns every weight line into a 16-bit weight.
#include "weights/number_reading.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

struct WeightLine {
    std::string text;
    std::int16_t weight;
};

TEST(ParseLeadingInt, WorkedExamplesOfWeightLines) {
    // A value past 16 bits keeps its low 16, read as signed: 70000 - 65536 = 4464, and 40000 -
    // 65536 = -25536. For 2147483648 the reading stops before the last digit, and 214748364 leaves
    // 52428, which is -13108.
    const WeightLine cases[] = {
        {"25", 25},    {" 25", 25},     {"25 apples", 25}, {"  -3  ", -3},
        {"+7", 7},     {"-7", -7},      {"$1F", 31},       {"$1f", 31},
        {"-$10", -16}, {"3.5", 3},      {"12-5", 12},      {"0x1F", 0},
        {"abc", 0},    {"", 0},         {"   ", 0},        {"-", 0},
        {"$", 0},      {"\t25", 0},     {"32767", 32767},  {"32768", -32768},
        {"65535", -1}, {"70000", 4464}, {"40000", -25536}, {"2147483648", -13108},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseLeadingInt(c.text), c.weight) << '"' << c.text << '"';
    }
}

TEST(ParseLeadingInt, OnlyTheFirst160CharactersCount) {
    // The 4 is character 160 and the 2 is cut off; with one space fewer, both digits fit and only
    // xyz is lost.
    EXPECT_EQ(parseLeadingInt(std::string(159, ' ') + "42"), 4);
    EXPECT_EQ(parseLeadingInt(std::string(158, ' ') + "42xyz"), 42);
}

struct WholeReading {
    std::string text;
    std::int32_t value;
    // 0 when the whole text is a number, else the position, counted from 1, where reading failed.
    // Text that ends too soon gives its length plus one, as 4 for " -$".
    std::int16_t errorPosition;
};

TEST(ParseWholeInt, ValuesAndErrorPositions) {
    // Any error makes the value 0, even after good digits, as in "25 ". Hexadecimal may fill all
    // 32 bits, so $FFFFFFFF is -1 and its negation 1.
    const WholeReading cases[] = {
        {"2147483647", 2147483647, 0},
        {"-2147483647", -2147483647, 0},
        {"-2147483648", 0, 11}, // the magnitude fails with either sign
        {"2147483648", 0, 10},
        {"$FFFFFFFF", -1, 0},
        {"$80000000", INT32_MIN, 0},
        {"$100000000", 0, 10},
        {"-$FFFFFFFF", 1, 0},
        {"$7fffffff", 2147483647, 0},
        {"", 0, 1},
        {"  ", 0, 3},
        {"+", 0, 2},
        {" -$", 0, 4},
        {"$G", 0, 2},
        {"25 ", 0, 3},
        {"--1", 0, 2},
        {"00012", 12, 0},
    };
    for (const auto& c : cases) {
        const WholeInt reading = parseWholeInt(c.text);
        EXPECT_EQ(reading.value, c.value) << '"' << c.text << '"';
        EXPECT_EQ(reading.errorPosition, c.errorPosition) << '"' << c.text << '"';
    }
}

} // namespace
} // namespace qm
