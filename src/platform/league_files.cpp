/*
 * Turns what the host and the system answer about league files into text, where an empty string
 * means success; privateToUser fetches the ownership facts that wordsOfOwnership judges.
 */
#include "platform/league_files.h"

#include "platform/host.h"

#include <cstdio>

namespace qm::platform {

std::string writeWhole(const std::string& path, const std::string& bytes) {
    const Result result = systemHost().replaceWhole(path, std::as_bytes(std::span(bytes)));
    if (result.code == 0) {
        return "";
    }
    return result.detail().empty() ? wordsOfCode(result.code) : std::string(result.detail());
}

std::string wordsOfOwnership(const Ownership& facts) {
    if (facts.owner != facts.user) {
        return "owned by another user (uid " + std::to_string(facts.owner) +
               "): a secret key is read only by its owner";
    }
    // 077 masks the group and other bits: 0640 leaves 040 and is refused, 0600 leaves 0 and
    // passes.
    if ((facts.mode & 077) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(facts.mode & 07777));
        return std::string("open to other users (mode ") + mode + "): chmod 600 it";
    }
    return "";
}

std::string privateToUser(const std::string& path) {
    const OwnershipRead read = ownershipOf(path);
    // Without facts, why is the whole answer, so an empty one counts as private.
    if (!read.facts) {
        return read.why;
    }
    return wordsOfOwnership(*read.facts);
}

} // namespace qm::platform
