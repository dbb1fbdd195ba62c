/*
 * Goes through one directory and removes the regular files that bear the name of a write beside
 * its target and are more than an hour old. A failed removal adds a line to the result, and the
 * rest are still tried.
 */
#include "league/leftovers.h"

#include "platform/beside_file.h"
#include "platform/league_files.h"

namespace qm::league {

std::vector<std::string> removeStaleWrites(const std::string& dir) {
    std::vector<std::string> failed;
    std::string why;
    for (const auto& entry : platform::filesIn(dir, why)) {
        if (entry.regular && entry.age > StaleWriteSeconds && platform::isBesideName(entry.name)) {
            const std::string path = dir + "/" + entry.name;
            if (const auto problem = platform::removeFile(path); !problem.empty()) {
                failed.push_back(path + ": a killed write's file could not be removed: " + problem);
            }
        }
    }
    return failed;
}

} // namespace qm::league
