#include "cli/progress_bar.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace cli {
namespace {

const std::string ERASE = "\r" + std::string(37, ' ') + "\r";

TEST(ProgressBar, RedrawsOnlyWhenThePercentageChangesAndEndsItsLineAtTheEnd) {
    std::ostringstream out;
    ProgressBar bar(out, true);
    bar.update(0.0);
    bar.update(0.004);  // still 0 %
    bar.update(0.5);
    bar.update(1.0);
    bar.update(1.0);  // the bar is done: nothing more
    bar.show();
    EXPECT_EQ(out.str(),
              "\r[..............................]   0%"
              "\r[###############...............]  50%"
              "\r[##############################] 100%\n");
}

TEST(ProgressBar, AStatusLineTakesTheBarsPlaceAndTheBarComesBackBelowIt) {
    std::ostringstream out;
    ProgressBar bar(out, true);
    bar.show();  // nothing shown yet: nothing to draw again
    bar.hide();
    bar.update(0.42);
    bar.hide();
    out << "Saving combined SAF file to out.xlsx...\n";
    bar.show();
    bar.update(0.42);  // drawn already
    EXPECT_EQ(out.str(), "\r[############..................]  42%" + ERASE +
                             "Saving combined SAF file to out.xlsx...\n"
                             "\r[############..................]  42%");
}

TEST(ProgressBar, FractionsOutsideTheRangeAreClamped) {
    const struct {
        double fraction;
        const char* shown;
    } cases[] = {{-0.5, "   0%"}, {0.999, "  99%"}, {1.5, " 100%"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fraction);
        std::ostringstream out;
        ProgressBar bar(out, true);
        bar.update(c.fraction);
        EXPECT_NE(out.str().find(c.shown), std::string::npos) << out.str();
    }
}

TEST(ProgressBar, DisabledDrawsNothing) {
    std::ostringstream out;
    ProgressBar bar(out, false);
    bar.update(0.5);
    bar.hide();
    bar.show();
    bar.update(1.0);
    EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace cli
