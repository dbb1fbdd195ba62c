// The site table names every site once, so a location always tells one step.
#include "run/sites.h"

#include <gtest/gtest.h>
#include <set>

namespace qm {
namespace {

TEST(SiteTable, EachLocationStandsForOneStep) {
    std::set<std::string> locations, steps;
    for (const auto& entry : siteTable()) {
        EXPECT_TRUE(locations.insert(locationText(entry.site)).second) << entry.step;
        EXPECT_TRUE(steps.insert(entry.step).second) << entry.step;
        EXPECT_EQ(findSite(entry.site), &entry);
    }
    EXPECT_EQ(findSite(Site{9, 9}), nullptr);
}

} // namespace
} // namespace qm
