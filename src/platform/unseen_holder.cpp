/*
 * Picks the words for a holder that no process table shows from the two flags of ProcessSight,
 * naming just the kinds of process those flags leave hidden, or the kernel when neither hides any.
 */
#include "platform/unseen_holder.h"

namespace qm::platform {

std::string unseenHolder(const ProcessSight& sight) {
    if (sight.everyUser && sight.wholeSystem) {
        return "no process (this system shows every process: the kernel itself holds it, as "
               "its NFS server or a loop device does)";
    }
    const std::string unseen = "a process that this system does not show ";
    if (sight.everyUser) {
        return unseen + "(one outside this PID namespace)";
    }
    return unseen + (sight.wholeSystem ? "(another user's)"
                                       : "(another user's, or one outside this PID namespace)");
}

} // namespace qm::platform
