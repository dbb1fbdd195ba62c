#include "weights/weights.h"

#include "weights/number_reading.h"
#include "weights/text_reader.h"

namespace qm {

Weights readWeights(WeightLines* lines, std::string* onDisk) {
    auto& host = platform::host();
    TextFile file;
    platform::Result opened =
        host.openExisting(WeightsFileName, platform::Access::ReadOnly, file.handle);
    checkOperation(opened, weightsSite::open);
    file.onDisk = opened.onDisk();
    if (onDisk != nullptr) {
        *onDisk = file.onDisk.empty() ? std::string(WeightsFileName) : file.onDisk;
    }
    WeightLines read;
    read[0] = readTextLine(file, weightsSite::line1);
    Weights weights;
    read[1] = readTextLine(file, weightsSite::line2);
    weights.d = parseLeadingInt(read[1]);
    read[2] = readTextLine(file, weightsSite::line3);
    weights.e = parseLeadingInt(read[2]);
    read[3] = readTextLine(file, weightsSite::line4);
    checkOperation(host.close(file.handle), weightsSite::close, file.onDisk);
    weights.f = parseLeadingInt(read[3]);
    if (lines != nullptr) {
        *lines = read;
    }
    return weights;
}

} // namespace qm
