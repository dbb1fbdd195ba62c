#include "platform/page_names.h"

#include "platform/codes.h"
#include "platform/dos_names.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace qm::platform {

namespace {

char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool allDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The path without the separators at its end; a path of separators alone
// keeps one.
std::string_view trimmed(std::string_view path) {
    const auto last = path.find_last_not_of('/');
    if (last == std::string_view::npos) {
        return path.substr(0, std::min<std::size_t>(path.size(), 1));
    }
    return path.substr(0, last + 1);
}

// A descriptor's number as the system spells it in /proc: decimal digits,
// no leading zero.
int descriptorNumber(std::string_view text) {
    int number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (!allDigits(text) || (text.size() > 1 && text[0] == '0') || error != std::errc() ||
        end != text.data() + text.size()) {
        return NoDescriptor;
    }
    return number;
}

// The part of path after prefix, if path starts with it.
std::optional<std::string_view> after(std::string_view path, std::string_view prefix) {
    if (!path.starts_with(prefix)) {
        return std::nullopt;
    }
    return path.substr(prefix.size());
}

} // namespace

bool sameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return asciiLower(x) == asciiLower(y);
           });
}

bool sameWindowsName(std::string_view a, std::string_view b) {
    const auto asMade = [](std::string_view name) {
        const auto last = name.find_last_not_of(". ");
        return last == std::string_view::npos ? name : name.substr(0, last + 1);
    };
    return sameIgnoringAsciiCase(asMade(a), asMade(b));
}

bool isGameFileName(std::string_view name) {
    return gameFileNamed(name).has_value();
}

std::size_t nameStart(std::string_view path, PathStyle style) {
    const auto last = path.find_last_of(style == PathStyle::Windows ? "/\\:" : "/");
    return last == std::string_view::npos ? 0 : last + 1;
}

std::string_view finalName(std::string_view path) {
    const std::string_view whole = trimmed(path);
    if (whole == "/") {
        return {};
    }
    return whole.substr(nameStart(whole, PathStyle::Posix));
}

std::string directoryOf(std::string_view path) {
    const std::string_view whole = trimmed(path);
    const auto slash = whole.rfind('/');
    if (whole == "/") {
        return "/";
    }
    if (slash == std::string_view::npos) {
        return ".";
    }
    const std::string_view directory = trimmed(whole.substr(0, slash));
    return directory.empty() ? "/" : std::string(directory);
}

std::string normalForm(std::string_view cwd, std::string_view path) {
    std::vector<std::string_view> parts;
    const auto walk = [&parts](std::string_view text) {
        while (!text.empty()) {
            const auto slash = text.find('/');
            const std::string_view part = text.substr(0, slash);
            text = slash == std::string_view::npos ? std::string_view() : text.substr(slash + 1);
            if (part.empty() || part == ".") {
                continue;
            }
            if (part == "..") {
                if (!parts.empty()) {
                    parts.pop_back();
                }
                continue;
            }
            parts.push_back(part);
        }
    };
    if (!path.starts_with('/')) {
        walk(cwd);
    }
    walk(path);
    std::string normal;
    for (const auto part : parts) {
        normal += '/';
        normal += part;
    }
    return normal.empty() ? "/" : normal;
}

std::optional<int> descriptorNamed(std::string_view normalPath, long pid) {
    constexpr std::pair<std::string_view, int> streams[] = {
        {"/dev/stdin", 0}, {"/dev/stdout", 1}, {"/dev/stderr", 2}};
    for (const auto& [name, descriptor] : streams) {
        if (normalPath == name) {
            return descriptor;
        }
    }
    const std::string own = "/proc/" + std::to_string(pid) + "/";
    for (const std::string_view directory :
         {"/dev/fd/", "/proc/self/fd/", "/proc/thread-self/fd/"}) {
        if (const auto rest = after(normalPath, directory)) {
            return descriptorNumber(*rest);
        }
    }
    if (const auto rest = after(normalPath, own + "fd/")) {
        return descriptorNumber(*rest);
    }
    if (const auto task = after(normalPath, own + "task/")) {
        const auto slash = task->find('/');
        if (slash != std::string_view::npos && allDigits(task->substr(0, slash))) {
            if (const auto rest = after(task->substr(slash), "/fd/")) {
                return descriptorNumber(*rest);
            }
        }
    }
    return std::nullopt;
}

bool nameTooLong(std::string_view path) {
    if (path.size() > LongestPath) {
        return true;
    }
    std::size_t run = 0;
    for (const char c : path) {
        run = c == '/' ? 0 : run + 1;
        if (run > LongestName) {
            return true;
        }
    }
    return false;
}

PageDecision decidePage(const PageFacts& facts) {
    using code::AccessDenied;
    using code::InvalidHandle;
    const auto refuse = [](std::uint8_t code, Refusal refusal = Refusal::Unknown) {
        return PageDecision{PageWay::Refuse, code, -1, refusal};
    };
    // What the name reaches, where that alone refuses it.
    const Refusal kind = facts.reached == FileKind::Directory     ? Refusal::IsDirectory
                         : facts.reached == FileKind::BlockDevice ? Refusal::BlockDevice
                                                                  : Refusal::Unknown;
    if (facts.foreseenOnTheWay) {
        return refuse(code::PathNotFound);
    }
    if (facts.gameNameInGameDirectory || facts.nameKnown || facts.foreseenReport) {
        return refuse(AccessDenied);
    }
    if (facts.namedDescriptor) {
        if (*facts.namedDescriptor == NoDescriptor || facts.reached == FileKind::None) {
            return refuse(InvalidHandle);
        }
        if (facts.reachedKnown || kind != Refusal::Unknown) {
            return refuse(AccessDenied, facts.reachedKnown ? Refusal::Unknown : kind);
        }
        return PageDecision{PageWay::ThroughDescriptor, 0, *facts.namedDescriptor,
                            Refusal::Unknown};
    }
    if (facts.reachedKnown && facts.reached != FileKind::Regular) {
        return refuse(AccessDenied);
    }
    if (kind != Refusal::Unknown) {
        return refuse(AccessDenied, kind);
    }
    if (facts.readOnly && facts.reached == FileKind::Regular) {
        return refuse(AccessDenied);
    }
    if (facts.standardStream && facts.reached != FileKind::None) {
        return facts.reachedKnown ? refuse(AccessDenied)
                                  : PageDecision{PageWay::ThroughDescriptor, 0,
                                                 *facts.standardStream, Refusal::Unknown};
    }
    if (facts.reached == FileKind::Other) {
        return PageDecision{PageWay::ThroughDevice, 0, -1, Refusal::Unknown};
    }
    if (facts.directoryAppendOnly) {
        return PageDecision{PageWay::Refuse, AccessDenied, -1, Refusal::DirectoryAppendOnly};
    }
    return PageDecision{PageWay::Replace, 0, -1, Refusal::Unknown};
}

FifoForeseen foreseeFifo(FifoReader reader) {
    if (reader == FifoReader::None) {
        return FifoForeseen{code::DriveNotReady, false};
    }
    return FifoForeseen{std::nullopt, reader == FifoReader::CannotTell};
}

bool takenForGameFile(std::string_view name) {
    const auto game = gameFileNamed(name);
    return game && (isGameDataName(name) || *game != name);
}

std::optional<std::uint8_t> decideReport(const ReportFacts& facts) {
    const bool file = facts.reached == FileKind::Regular || facts.reached == FileKind::None;
    const bool madeAsGameFile = facts.reached == FileKind::None && facts.madeInGameDirectory &&
                                takenForGameFile(*facts.madeInGameDirectory);
    if (madeAsGameFile || (file && (facts.gameFile || facts.otherReport))) {
        return code::AccessDenied;
    }
    return std::nullopt;
}

std::optional<HistoryRefusal> decideHistory(const HistoryFacts& facts) {
    if (facts.linkToNothing) {
        return HistoryRefusal{code::AccessDenied, true};
    }
    if (const PageDecision page = decidePage(facts.page); page.way == PageWay::Refuse) {
        return HistoryRefusal{page.code, false};
    }
    if (facts.page.reachedKnown || facts.gameFile) {
        return HistoryRefusal{code::AccessDenied, false};
    }
    if (facts.atSizeLimit && facts.page.reached == FileKind::Regular) {
        return HistoryRefusal{code::ShortWrite, false};
    }
    return std::nullopt;
}

} // namespace qm::platform
