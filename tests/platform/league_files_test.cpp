// The words for a secret key that others could reach, from the facts a
// host reports: the same on every system.
#include "platform/league_files.h"

#include <gtest/gtest.h>

namespace qm::platform {
namespace {

TEST(KeyOwnership, WordsFromOwnerAndMode) {
    const struct {
        Ownership facts;
        std::string words;
    } cases[] = {
        {{1000, 1000, 0600}, ""},
        {{1000, 1000, 0400}, ""},
        {{1000, 1000, 04700}, ""},
        {{1000, 1000, 0644}, "open to other users (mode 0644): chmod 600 it"},
        {{1000, 1000, 0601}, "open to other users (mode 0601): chmod 600 it"},
        {{1000, 1000, 0620}, "open to other users (mode 0620): chmod 600 it"},
        {{1000, 1000, 02640}, "open to other users (mode 2640): chmod 600 it"},
        {{0, 1000, 0600}, "owned by another user (uid 0): a secret key is read only by its owner"},
        // The owner is told before the mode.
        {{4294967294, 0, 0666},
         "owned by another user (uid 4294967294): a secret key is read only by its owner"},
    };
    for (const auto& one : cases) {
        EXPECT_EQ(wordsOfOwnership(one.facts), one.words) << std::oct << one.facts.mode;
    }
}

} // namespace
} // namespace qm::platform
