#include "weights/text_reader.h"

#include "weights/number_reading.h"

#include <optional>

namespace qm {

namespace {

constexpr char CarriageReturn = 13;
constexpr char LineFeed = 10;
constexpr char EndOfFileMark = 26;

// The next byte without taking it, or nothing at the end of the file.
std::optional<char> peekByte(TextFile& file, Site site) {
    if (file.position == file.filled && !file.atEnd) {
        const auto result = platform::host().read(file.handle, file.buffer);
        checkOperation(result, site, file.onDisk);
        file.readSoFar += result.bytes;
        if (file.readSoFar > TextFileLimit) {
            failRun(platform::code::PastLimit, site, file.onDisk);
        }
        file.position = 0;
        file.filled = result.bytes;
        file.atEnd = result.bytes == 0;
    }
    if (file.position == file.filled) {
        return std::nullopt;
    }
    return static_cast<char>(file.buffer[file.position]);
}

} // namespace

std::string readTextLine(TextFile& file, Site site) {
    std::string text;
    for (auto c = peekByte(file, site);
         c && *c != CarriageReturn && *c != EndOfFileMark && text.size() < TextLimit;
         c = peekByte(file, site)) {
        text += *c;
        ++file.position;
    }
    for (auto c = peekByte(file, site); c && *c != EndOfFileMark; c = peekByte(file, site)) {
        ++file.position;
        if (*c == CarriageReturn) {
            const auto next = peekByte(file, site);
            if (next && *next == LineFeed) {
                ++file.position;
            }
            break;
        }
    }
    return text;
}

} // namespace qm
