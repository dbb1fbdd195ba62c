// A file as a run's record writes left it, replayed from the run's log: what
// a run that failed or was broken at an operation must have left behind.
// Header only, for the fuzz targets too.
#pragma once

#include "platform/recording_host.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace qm::test {

// file after every positioned write to it that the log holds before the
// operation numbered fault.operation (1-based; past the end: all of them),
// and, when that operation is a write the fault cuts short, the bytes it
// took.
inline std::vector<std::uint8_t> writtenBefore(std::vector<std::uint8_t> file,
                                               const std::vector<platform::LoggedOperation>& log,
                                               const platform::Fault& fault,
                                               std::string_view name = "PLAYER.QM") {
    const auto put = [&](const platform::LoggedOperation& op, std::size_t bytes) {
        if (op.kind == platform::Operation::WriteAt && op.file == name) {
            std::copy_n(op.data.begin(), std::min(bytes, op.data.size()),
                        file.begin() + static_cast<std::ptrdiff_t>(op.offset));
        }
    };
    for (std::size_t n = 1; n < fault.operation && n <= log.size(); ++n) {
        put(log[n - 1], log[n - 1].data.size());
    }
    if (fault.shortBytes && fault.operation >= 1 && fault.operation <= log.size()) {
        put(log[fault.operation - 1], *fault.shortBytes);
    }
    return file;
}

// Whether the log replaces the file name before the operation numbered
// operation (1-based; past the end: anywhere in the log).
inline bool replacedBefore(const std::vector<platform::LoggedOperation>& log, std::string_view name,
                           std::size_t operation) {
    for (std::size_t n = 1; n < operation && n <= log.size(); ++n) {
        if (log[n - 1].kind == platform::Operation::Replace && log[n - 1].file == name) {
            return true;
        }
    }
    return false;
}

} // namespace qm::test
