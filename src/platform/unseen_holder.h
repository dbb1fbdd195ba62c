// The words for a holder of a game file that the system told of (a lease it
// refused, a lock) but whose process no process table shows: what this
// process can see decides what can be said of it.
#pragma once

#include <string>

namespace qm::platform {

// How much of the system's processes this process is shown.
struct ProcessSight {
    // Every user's processes: root of the first user namespace; others'
    // descriptors are hidden from anyone else.
    bool everyUser = false;
    // Its PID namespace is the first, so no process lies outside it.
    bool wholeSystem = false;
};

// What follows "open for writing in ": "a process that this system does
// not show (another user's)" and the like, the holders that sight leaves
// out, or, where it leaves out none, no process at all (the kernel's own).
std::string unseenHolder(const ProcessSight& sight);

} // namespace qm::platform
