// A holder no process table shows is worded by what this process can see:
// never "another user's" where every user's processes are shown, never
// only that where a PID namespace may hide it.
#include "platform/unseen_holder.h"

#include <gtest/gtest.h>

namespace qm::platform {
namespace {

TEST(UnseenHolder, EachSightSaysWhatItMayHide) {
    struct Case {
        ProcessSight sight;
        std::string words;
    };
    const std::string unseen = "a process that this system does not show ";
    const Case cases[] = {
        {{false, true}, unseen + "(another user's)"},
        {{false, false}, unseen + "(another user's, or one outside this PID namespace)"},
        {{true, false}, unseen + "(one outside this PID namespace)"},
        {{true, true},
         "no process (this system shows every process: the kernel itself holds it, "
         "as its NFS server or a loop device does)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(unseenHolder(c.sight), c.words);
    }
}

} // namespace
} // namespace qm::platform
