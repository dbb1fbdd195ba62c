#include "failure/failure.h"

#include <cstdio>
#include <utility>

namespace qm {

void failRun(std::uint8_t code, Site site, std::string_view onDisk) {
    RunFailure failure{code, site};
    failure.onDisk = onDisk;
    throw failure;
}

void failLine(Site site, LineFault fault) {
    throw RunFailure{platform::code::GeneralFailure, site, std::nullopt, fault};
}

void failShortRead(Site site, ShortRecordRead read, std::string_view onDisk) {
    RunFailure failure{platform::code::ShortRead, site, read};
    failure.onDisk = onDisk;
    throw failure;
}

void failInUse(Site site, platform::GameHolder holder) {
    RunFailure failure{platform::code::AccessDenied, site};
    failure.holder = std::move(holder);
    throw failure;
}

void failOperation(const platform::Result& result, Site site, std::string_view onDisk) {
    RunFailure failure{result.code, site};
    failure.refusal = result.refusal;
    failure.detail = result.detail();
    failure.onDisk = result.onDisk().empty() ? onDisk : result.onDisk();
    throw failure;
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
