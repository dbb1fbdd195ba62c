// The write beside a target, step by step over calls that say what a system
// would: the steps come in their order, a failure at any of them removes the
// new file and is the write's, and the target is renamed over only after
// every step went through.
#include "platform/beside_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qm::platform {
namespace {

// Calls that log each step and fail the one asked for with code 150 + its
// place; the first takenNames names are taken.
class Script final : public BesideCalls {
  public:
    std::string failing; // the step that fails, if any
    int takenNames = 0;
    std::vector<std::string> steps;
    int made = 0;

    Made make(const std::string&, Result& failure) override {
        ++made;
        if (takenNames > 0) {
            --takenNames;
            failure = Result{80, 0};
            return Made::NameTaken;
        }
        return answer("make", failure) ? Made::Made : Made::Failed;
    }
    Result write(std::span<const std::byte> bytes) override {
        written += bytes.size();
        return step("write");
    }
    Result keep() override { return step("keep"); }
    Result sync() override { return step("sync"); }
    Result close() override { return step("close"); }
    Result renameOver() override { return step("rename"); }
    void remove() override { steps.push_back("remove"); }
    std::size_t written = 0;

  private:
    Result step(const char* name) {
        Result result;
        answer(name, result);
        return result;
    }
    bool answer(const char* name, Result& result) {
        steps.push_back(name);
        if (failing == name) {
            result = Result{static_cast<std::uint8_t>(150 + steps.size()), 0, Refusal::NoNewFile};
            return false;
        }
        return true;
    }
};

TEST(BesideFile, EachStepInTurnAndAFailureRemovesTheNewFile) {
    const std::vector<std::string> all = {"make", "keep", "write", "sync", "close", "rename"};
    const std::string bytes = "the page";
    struct Case {
        const char* failing;
        std::vector<std::string> steps;
    };
    const Case cases[] = {
        {"", all},
        {"make", {"make"}},
        {"keep", {"make", "keep", "close", "remove"}},
        {"write", {"make", "keep", "write", "close", "remove"}},
        {"sync", {"make", "keep", "write", "sync", "close", "remove"}},
        {"close", {"make", "keep", "write", "sync", "close", "remove"}},
        {"rename", {"make", "keep", "write", "sync", "close", "rename", "remove"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        Script script;
        script.failing = c.failing;
        const Result result = writeBeside(script, std::as_bytes(std::span(bytes)));
        EXPECT_EQ(script.steps, c.steps);
        if (c.steps == all) {
            EXPECT_EQ(result.code, 0);
            EXPECT_EQ(result.bytes, bytes.size());
            EXPECT_EQ(script.written, bytes.size());
        } else {
            // The failing step's own answer, with its refusal.
            const auto at = std::find(c.steps.begin(), c.steps.end(), c.failing) - c.steps.begin();
            EXPECT_EQ(result.code, 151 + at);
            EXPECT_EQ(result.refusal, Refusal::NoNewFile);
            EXPECT_EQ(result.bytes, 0u);
        }
    }
}

TEST(BesideFile, ATakenNameIsPassedOverForAnotherAHundredTimes) {
    Script some;
    some.takenNames = 3;
    EXPECT_EQ(writeBeside(some, {}).code, 0);
    EXPECT_EQ(some.made, 4);
    Script all;
    all.takenNames = 1000;
    EXPECT_EQ(writeBeside(all, {}).code, 80); // the last name's answer
    EXPECT_EQ(all.made, 100);
    EXPECT_TRUE(all.steps.empty());
}

TEST(BesideFile, ANewNameIsHiddenAndOfOneLength) {
    for (const std::uint64_t random : {0ull, 1ull, 0xffffffffffffffffull, 0x123456789abcull}) {
        const std::string name = besideName(random);
        EXPECT_EQ(name.size(), 14u) << name;
        EXPECT_TRUE(name.starts_with(".qmrank-")) << name;
        EXPECT_EQ(name.find_first_not_of(
                      ".-ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"),
                  std::string::npos)
            << name;
    }
    EXPECT_NE(besideName(1), besideName(2));
}

} // namespace
} // namespace qm::platform
