// Every test's scratch folders go when the test ends, passed or failed, and
// the next test starts where the program started.
#include <gtest/gtest.h>

#include <cstdio>

#include "support.h"

namespace {

class ScratchRemover : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo& test) override
    {
        if (!removeScratchDirectories()) {
            std::fprintf(stderr, "%s.%s left scratch behind\n", test.test_suite_name(), test.name());
            leftBehind = true;
        }
    }
    void OnTestProgramEnd(const ::testing::UnitTest&) override
    {
        if (!leftBehind) return;
        std::fflush(nullptr);
        std::_Exit(1);
    }
    bool leftBehind = false;
};

const bool installed = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ScratchRemover);
    return true;
}();

}  // namespace
