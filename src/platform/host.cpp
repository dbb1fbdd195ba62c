#include "platform/host.h"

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

} // namespace qm::platform
