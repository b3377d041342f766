#include "cli/progress_bar.h"

#include <gtest/gtest.h>

#include <sstream>

namespace cli {
namespace {

TEST(ProgressBar, RedrawsOnlyWhenThePercentageChanges) {
    std::ostringstream out;
    ProgressBar bar(out, true);
    bar.update(0, 2000);
    bar.update(10, 2000);  // still 0 %
    bar.update(1000, 2000);
    bar.update(2000, 2000);
    bar.finish();  // the last row already ended the line
    EXPECT_EQ(out.str(),
              "\r[..............................]   0%  0 / 2,000 rows"
              "\r[###############...............]  50%  1,000 / 2,000 rows"
              "\r[##############################] 100%  2,000 / 2,000 rows\n");
}

TEST(ProgressBar, EmptyTableIsCompleteAtOnce) {
    std::ostringstream out;
    ProgressBar bar(out, true);
    bar.update(0, 0);
    EXPECT_EQ(out.str(), "\r[##############################] 100%  0 / 0 rows\n");
}

TEST(ProgressBar, StatusLineInTheMiddleStartsOnAFreshLine) {
    std::ostringstream out;
    ProgressBar bar(out, true);
    bar.update(5, 10);
    bar.finish();
    bar.finish();
    EXPECT_EQ(out.str(), "\r[###############...............]  50%  5 / 10 rows\n");
}

TEST(ProgressBar, DisabledDrawsNothing) {
    std::ostringstream out;
    ProgressBar bar(out, false);
    bar.update(1, 2);
    bar.update(2, 2);
    bar.finish();
    EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace cli
