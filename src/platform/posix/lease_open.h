// An open that waits out another process's lease on the file, as a Windows
// open waits for an oplock's break.
#pragma once

#include <sys/types.h>

namespace qm::platform {

// open(2) of path with flags (O_NONBLOCK among them, so that a FIFO never
// holds the open up) and mode. A lease that another process holds on a
// regular file (a file server's, for a client's oplock or delegation)
// makes such an open fail with EWOULDBLOCK once the kernel has asked the
// holder to give it back; the open is then made again on that same file,
// waiting until the holder has given it back, or at most the kernel's lease
// break time (/proc/sys/fs/lease-break-time), after which the kernel takes
// it back itself. A break meanwhile ends the process as anywhere.
int openWaitingOutLease(const char* path, int flags, mode_t mode = 0);

} // namespace qm::platform
