#include "failure/failure.h"

#include <cstdio>

namespace qm {

void failRun(std::uint8_t code, Site site) {
    throw RunFailure{code, site, std::nullopt};
}

void failLine(Site site, LineFault fault) {
    throw RunFailure{platform::code::GeneralFailure, site, std::nullopt, fault};
}

void failShortRead(Site site, ShortRecordRead read) {
    throw RunFailure{platform::code::ShortRead, site, read};
}

std::string locationText(Site site) {
    char text[10];
    std::snprintf(text, sizeof text, "%04X:%04X", static_cast<unsigned>(site.subsystem),
                  static_cast<unsigned>(site.step));
    return text;
}

std::string failureMessage(const RunFailure& failure) {
    char code[4];
    std::snprintf(code, sizeof code, "%03u", static_cast<unsigned>(failure.code));
    return "Runtime error " + std::string(code) + " at " + locationText(failure.site) + ".\r\n";
}

} // namespace qm
