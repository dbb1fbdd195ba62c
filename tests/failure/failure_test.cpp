// The failure message has exactly the bytes a sysop's scripts look for.
#include "failure/failure.h"
#include "test_world.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

TEST(FailureMessage, CodeHasThreeDigitsAndTheLocationIsUpperCaseHex) {
    EXPECT_EQ(failureMessage({2, {1, 3}}), "Runtime error 002 at 0001:0003.\r\n");
    EXPECT_EQ(failureMessage({100, {4, 0x1A}}), "Runtime error 100 at 0004:001A.\r\n");
    EXPECT_EQ(failureMessage({162, {0xABCD, 0xFFFF}}), "Runtime error 162 at ABCD:FFFF.\r\n");
}

TEST(FailureMessage, FailRunCarriesCodeAndSiteToTheEntry) {
    test::expectRunFailure([] { failRun(5, {3, 1}); }, 5, Site{3, 1});
}

} // namespace
} // namespace qm
