#include "weights/weights.h"

#include "weights/number_reading.h"
#include "weights/text_reader.h"

namespace qm {

Weights readWeights() {
    auto& host = platform::host();
    TextFile file;
    checkOperation(host.openExisting(WeightsFileName, platform::Access::ReadOnly, file.handle).code,
                   weightsSite::open);
    readTextLine(file, weightsSite::line1);
    Weights weights;
    weights.d = parseLeadingInt(readTextLine(file, weightsSite::line2));
    weights.e = parseLeadingInt(readTextLine(file, weightsSite::line3));
    const std::string line4 = readTextLine(file, weightsSite::line4);
    checkOperation(host.close(file.handle).code, weightsSite::close);
    weights.f = parseLeadingInt(line4);
    return weights;
}

} // namespace qm
