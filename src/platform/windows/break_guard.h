// On Windows a break is handled on a thread of its own. Every file operation
// holds this lock shared and the break handler takes it exclusive before it
// ends the process, so the operation in progress always completes whole.
#pragma once

#include <windows.h>

namespace qm::platform {

SRWLOCK& breakGuard();

class FileOperation {
  public:
    FileOperation() { ::AcquireSRWLockShared(&breakGuard()); }
    ~FileOperation() { ::ReleaseSRWLockShared(&breakGuard()); }
    FileOperation(const FileOperation&) = delete;
    FileOperation& operator=(const FileOperation&) = delete;
};

} // namespace qm::platform
