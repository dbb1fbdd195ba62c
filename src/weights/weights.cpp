#include "weights/weights.h"

#include "weights/number_reading.h"
#include "weights/text_reader.h"

namespace qm {

std::int16_t weightD = 0;
std::int16_t weightE = 0;
std::int16_t weightF = 0;

void readWeights() {
    auto& host = platform::host();
    TextFile file;
    checkOperation(host.openExisting(WeightsFileName, platform::Access::ReadOnly, file.handle).code,
                   weightsSite::open);
    readTextLine(file, weightsSite::line1);
    weightD = parseLeadingInt(readTextLine(file, weightsSite::line2));
    weightE = parseLeadingInt(readTextLine(file, weightsSite::line3));
    const std::string line4 = readTextLine(file, weightsSite::line4);
    checkOperation(host.close(file.handle).code, weightsSite::close);
    weightF = parseLeadingInt(line4);
}

} // namespace qm
