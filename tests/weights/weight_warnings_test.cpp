// The weights file's warnings: each line that the lenient reading took for
// something other than what it says, named with what it was read as; the
// lines that say what they are read as give none.
#include "platform/memory_host.h"
#include "weights/weight_warnings.h"

#include <gtest/gtest.h>

namespace qm {
namespace {

// Takes the file's exact bytes, so that a case decides its own line ends, and passes them through
// the real reading to the warnings.
std::vector<std::string> warningsOf(const std::string& file) {
    platform::MemoryHost memory;
    memory.files["warcond.dat"] = {file.begin(), file.end()};
    // The scope must be in place before readWeights, which takes the file from the current host,
    // and must last until it returns.
    const platform::HostScope scope(memory);
    WeightLines lines;
    // One reading yields both the raw lines and the weights, so the warnings compare each text
    // with the number that was really made of it.
    const Weights weights = readWeights(&lines);
    return weightWarnings(lines, weights);
}

TEST(WeightWarnings, EachLineReadAsSomethingElseIsNamed) {
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"War conditions\r\n25\r\n-3\r\n$10\r\n", {}},
        {"x\r\n 25  \r\n+3\r\n7\r\n", {}},
        // An empty line, a file cut short, an empty file: nothing is read as 0.
        {"x\r\n 25  \r\n+3\r\n\r\n",
         {"line 4 of warcond.dat (weight F) is empty or missing, and is read as 0"}},
        {"x\r\n25\r\n",
         {"line 3 of warcond.dat (weight E) is empty or missing, and is read as 0",
          "line 4 of warcond.dat (weight F) is empty or missing, and is read as 0"}},
        {"",
         {"line 2 of warcond.dat (weight D) is empty or missing, and is read as 0",
          "line 3 of warcond.dat (weight E) is empty or missing, and is read as 0",
          "line 4 of warcond.dat (weight F) is empty or missing, and is read as 0"}},
        {"x\r\n1O\r\n\t10\r\nfive\r\n",
         {"line 2 of warcond.dat (weight D), \"1O\", is read as 1: the number stops at 'O'",
          "line 3 of warcond.dat (weight E), \"\\t10\", is read as 0: no number begins it: it "
          "starts with a tab (only spaces may come before a number)",
          "line 4 of warcond.dat (weight F), \"five\", is read as 0: no number begins it: it "
          "starts with 'f'"}},
        {"x\n25\n-3\n16\n",
         {"line 1 of warcond.dat, \"x\\n25\\n-3\\n16\\n\", holds a line end of LF alone, and "
          "only CR ends a line: the weights are read as D 0, E 0, F 0; save warcond.dat with CR "
          "LF line ends"}},
        {"x\r\n7\n8\n9\n",
         {"line 2 of warcond.dat, \"7\\n8\\n9\\n\", holds a line end of LF alone, and only CR "
          "ends a line: the weights are read as D 7, E 0, F 0; save warcond.dat with CR LF line "
          "ends"}},
        {"x\r\n40000\r\n2147483648\r\n-\r\n",
         {"line 2 of warcond.dat (weight D), \"40000\", is read as -25536: only the low 16 bits "
          "of 40000 are kept",
          "line 3 of warcond.dat (weight E), \"2147483648\", is read as -13108: the number stops "
          "where it would pass 2,147,483,647, and only the low 16 bits of 214748364 are kept",
          "line 4 of warcond.dat (weight F), \"-\", is read as 0: the number is not complete"}},
        {"x\r\n12 apples\r\n3.5\r\n\xE9\r\n",
         {"line 3 of warcond.dat (weight E), \"3.5\", is read as 3: the number stops at '.'",
          "line 4 of warcond.dat (weight F), \"\\xE9\", is read as 0: no number begins it: it "
          "starts with the byte 233"}},
    };
    for (const auto& [file, warnings] : cases) {
        // Whole lists are compared, so an extra warning, a missing one or a changed order fails,
        // and an empty list demands silence. The file's text is printed to tell which case failed.
        EXPECT_EQ(warningsOf(file), warnings) << file;
    }
}

} // namespace
} // namespace qm
