// readWeights takes lines 2 to 4 of "warcond.dat" with the DOS text-file
// rules: CR ends a line, 160 characters count, byte 26 ends the file.
#include "host_errors.h"
#include "operation_text.h"
#include "platform/memory_host.h"
#include "platform/recording_host.h"
#include "test_world.h"
#include "weights/text_reader.h"
#include "weights/weights.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

Weights weightsOf(const std::string& file) {
    platform::MemoryHost memory;
    memory.files["warcond.dat"] = {file.begin(), file.end()};
    const platform::HostScope scope(memory);
    const Weights weights = readWeights();
    EXPECT_EQ(memory.openCount(), 0u) << "the weights file was left open";
    return weights;
}

struct WeightsFile {
    const char* what;
    std::string bytes;
    Weights weights;
};

TEST(ReadWeights, FilesAndTheWeightsTheyGive) {
    const std::string line170(170, '7');
    const WeightsFile cases[] = {
        {"usual file", "War conditions\r\n25\r\n-3\r\n$10\r\n", {25, -3, 16}},
        {"no final line end", "x\r\n1\r\n2\r\n3", {1, 2, 3}},
        {"empty file", "", {0, 0, 0}},
        {"two lines", "x\r\n12\r\n", {12, 0, 0}},
        {"LF-only line ends", "x\n25\n-3\n16\n", {0, 0, 0}},
        {"CR-only line ends", "x\r25\r-3\r16\r", {25, -3, 16}},
        {"end-of-file mark after 25", std::string("x\r\n25\x1a\r\n9\r\n9\r\n"), {25, 0, 0}},
        {"170-character line 2", "x\r\n" + line170 + "\r\n5\r\n6\r\n", {-3471, 5, 6}},
        {"LF inside a line", "x\r\n\n7\r\n8\r\n9\r\n", {0, 8, 9}},
        {"lines after the fourth", "x\r\n1\r\n2\r\n3\r\n\x1a garbage", {1, 2, 3}},
        {"NUL in a line", std::string("x\r\n4\0\r\n5\r\n6\r\n", 13), {4, 5, 6}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(weightsOf(c.bytes), c.weights) << c.what;
    }
}

// 999999999 leaves 51711 in its low 16 bits, which is -13825 when signed. In the second file 159
// blanks put the 4 at character 160, the last that counts, so the 9 after it cannot make it 49.
TEST(ReadWeights, A170CharacterLineCountsItsFirst160) {
    // Ten digits overflow; the first nine (999999999) are read again.
    EXPECT_EQ(weightsOf("x\r\n" + std::string(170, '9') + "\r\n5\r\n6\r\n").d, -13825);
    // The digit that decides lies at character 161, beyond what counts.
    EXPECT_EQ(weightsOf("x\r\n" + std::string(159, ' ') + "4" + "9zz" + "\r\n").d, 4);
}

TEST(ReadWeights, OpensReadOnlyInFewReadsAndClosesBeforeTheLastConversion) {
    platform::MemoryHost memory;
    memory.files["warcond.dat"] = {'x', '\r', '\n', '1', '\r', '\n'};
    // An open that asked for write access would fail on this file.
    memory.readOnlyFiles.insert("warcond.dat");
    platform::RecordingHost recorder(memory);
    const platform::HostScope scope(recorder);
    readWeights();
    std::vector<platform::Operation> kinds;
    for (const auto& op : recorder.log) {
        kinds.push_back(op.kind);
    }
    using enum platform::Operation;
    EXPECT_EQ(kinds, (std::vector{Open, Read, Read, Close}));
}

TEST(ReadWeights, AMissingFileFailsWithCode2AtTheOpen) {
    platform::MemoryHost memory;
    const platform::HostScope scope(memory);
    test::expectRunFailure([] { readWeights(); }, 2, weightsSite::open);
}

TEST(ReadWeights, EachLineReadAndTheCloseHaveTheirOwnSite) {
    const struct {
        std::size_t operation;
        Site site;
    } cases[] = {{1, weightsSite::open}, {2, weightsSite::line1}, {4, weightsSite::close}};
    for (const auto& c : cases) {
        SCOPED_TRACE("failing operation " + std::to_string(c.operation));
        // Each case needs a new host and recorder, since the fault is placed by counting
        // operations from the first: 1 is the open, 2 and 3 the reads, 4 the close.
        platform::MemoryHost memory;
        memory.files["warcond.dat"] = {'x', '\r', '\n', '1'};
        platform::RecordingHost recorder(memory);
        recorder.fault = platform::Fault{c.operation, test::HostIoError, std::nullopt};
        const platform::HostScope scope(recorder);
        test::expectRunFailure([] { readWeights(); }, 162, c.site);
    }
}

TEST(ReadWeights, AFileThatNeverEndsStopsAtTheReadingLimit) {
    platform::MemoryHost memory;
    memory.files["warcond.dat"].assign(TextFileLimit + 1, 'w'); // a first line with no CR
    const platform::HostScope scope(memory);
    test::expectRunFailure([] { readWeights(); }, 162, weightsSite::line1);
    memory.files["warcond.dat"].resize(TextFileLimit); // an absurd but whole file still reads
    EXPECT_EQ(readWeights(), Weights{});
}

TEST(ReadTextLine, PastTheEndEveryLineIsEmptyAndTheMarkIsNeverConsumed) {
    platform::MemoryHost memory;
    memory.files["t"] = {'a', '\r', '\n', 'b', 0x1a, 'c'};
    const platform::HostScope scope(memory);
    TextFile file;
    memory.openExisting("t", platform::Access::ReadOnly, file.handle);
    EXPECT_EQ(readTextLine(file, {}), "a");
    // Getting b with no LF before it shows that the LF after a CR goes with the line it ends.
    EXPECT_EQ(readTextLine(file, {}), "b");
    EXPECT_EQ(readTextLine(file, {}), "");
    EXPECT_EQ(readTextLine(file, {}), "");
}

} // namespace
} // namespace qm
