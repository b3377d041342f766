#include <gtest/gtest.h>

#include <string>

#include "pipeline/run_pipeline.h"

namespace pipeline {
namespace {

TEST(DescribeSectionCount, ListsUpToSevenPositionsThenGivesTheStep) {
    struct Case {
        std::int64_t sections;
        const char* expected;
    };
    const Case cases[] = {
        {0, "positions 0 of member length"},
        {1, "positions 0 of member length"},
        {2, "positions 0/1 of member length"},
        {3, "positions 0/0.5/1 of member length"},
        {5, "positions 0/0.25/0.5/0.75/1 of member length"},
        {7, "positions 0/0.166667/0.333333/0.5/0.666667/0.833333/1 of member length"},
        {8, "evenly spaced every 0.1429 of member length, end to end"},
        {10, "evenly spaced every 0.1111 of member length, end to end"},
        {11, "evenly spaced every 0.1 of member length, end to end"},
        {13, "evenly spaced every 0.08333 of member length, end to end"},
        {21, "evenly spaced every 0.05 of member length, end to end"},
        {40, "evenly spaced every 0.02564 of member length, end to end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sections);
        EXPECT_EQ(describe_section_count(c.sections), c.expected);
    }
}

}  // namespace
}  // namespace pipeline
