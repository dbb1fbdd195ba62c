#include "platform/host.h"

#include "platform/process.h"

#include <string>

namespace qm::platform {

namespace {
Host* current = nullptr;
}

Host& host() {
    if (current == nullptr) {
        current = &systemHost();
    }
    return *current;
}

void useHost(Host& chosen) {
    current = &chosen;
}

void Host::consoleLine(std::string_view text) {
    std::string line(text);
    line += "\r\n";
    writeStandardError(line);
}

} // namespace qm::platform
