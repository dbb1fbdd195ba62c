// Fuzz target: arbitrary bytes as the weights file. Reading never fails on
// content, the three weights equal a second, plain reading of the lines
// (rules.cpp), every line is at most 160 characters, and the file is closed.
#include "platform/memory_host.h"
#include "rules.h"
#include "weights/text_reader.h"
#include "weights/weights.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qm::platform::MemoryHost memory;
    memory.files["warcond.dat"].assign(data, data + size);
    const qm::platform::HostScope scope(memory);
    try {
        const qm::Weights weights = qm::readWeights();
        const rules::Weights expected = rules::weightsOf({data, data + size});
        if (weights.d != expected.d || weights.e != expected.e || weights.f != expected.f) {
            std::abort(); // the weights differ from a second, plain reading of the file
        }
        qm::TextFile file;
        memory.openExisting("warcond.dat", qm::platform::Access::ReadOnly, file.handle);
        for (int line = 0; line < 64; ++line) {
            if (qm::readTextLine(file, {}).size() > 160) {
                std::abort();
            }
        }
    } catch (const qm::RunFailure&) {
        std::abort(); // content alone never makes the weights reading fail
    }
    if (memory.openCount() != 1) {
        std::abort();
    }
    return 0;
}
