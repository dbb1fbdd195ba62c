// One way to print a host's file operation in a test's message:
// "create rankings.ans", never "5 rankings.ans".
#pragma once

#include "platform/recording_host.h"

#include <ostream>
#include <string>

namespace qm::platform {

inline const char* operationName(Operation kind) {
    switch (kind) {
    case Operation::Open:
        return "open";
    case Operation::Create:
        return "create";
    case Operation::Lock:
        return "lock";
    case Operation::ReadAt:
        return "read at";
    case Operation::WriteAt:
        return "write at";
    case Operation::Read:
        return "read";
    case Operation::Write:
        return "write";
    case Operation::Close:
        return "close";
    case Operation::Replace:
        return "replace";
    case Operation::OpenHistory:
        return "open to append, and read the end of";
    case Operation::Append:
        return "append to";
    case Operation::CheckReplace:
        return "check the replace of";
    }
    return "unknown operation";
}

// "write at 404 PLAYER.QM", "create rankings.ans".
inline std::string operationText(const LoggedOperation& op) {
    std::string text = operationName(op.kind);
    if (op.kind == Operation::ReadAt || op.kind == Operation::WriteAt) {
        text.append(" ").append(std::to_string(op.offset));
    }
    return text.append(" ").append(op.file);
}

// GoogleTest prints an Operation, alone or in an optional, by this.
inline void PrintTo(Operation kind, std::ostream* out) {
    *out << operationName(kind);
}

} // namespace qm::platform
