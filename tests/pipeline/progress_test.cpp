// The run's overall fraction: every stage's share in order, rising with each stage's count, and
// full only once the run is done.
#include "pipeline/progress.h"

#include <gtest/gtest.h>

#include <vector>

namespace pipeline {
namespace {

const std::vector<Stage> STAGES = {
    Stage::checking_inputs, Stage::updating_lcs,     Stage::building_lookups, Stage::reading_forces,
    Stage::writing_results, Stage::resyncing_tables, Stage::saving,           Stage::done};

TEST(OverallFraction, RisesThroughEveryStageAndIsFullOnlyWhenDone) {
    EXPECT_EQ(overall_fraction({Stage::checking_inputs, 0, 0}), 0.0);
    double before = 0.0;
    for (std::size_t i = 0; i + 1 < STAGES.size(); ++i) {
        SCOPED_TRACE(stage_title(STAGES[i]));
        const double start = overall_fraction({STAGES[i], 0, 0});
        const double half = overall_fraction({STAGES[i], 50, 100});
        const double end = overall_fraction({STAGES[i], 100, 100});
        const double next = overall_fraction({STAGES[i + 1], 0, 0});
        EXPECT_GE(start, before);
        EXPECT_EQ(overall_fraction({STAGES[i], 0, 100}), start);
        EXPECT_LE(start, half);
        EXPECT_LE(half, end);
        // A stage ends where the next begins, but no stage before the end fills the bar.
        EXPECT_NEAR(end, STAGES[i + 1] == Stage::done ? 1.0 : next, 0.002);
        EXPECT_LT(end, 1.0);
        // Counts past the total, as an estimate may give, count as the whole.
        EXPECT_EQ(overall_fraction({STAGES[i], 150, 100}), end);
        before = end;
    }
    EXPECT_EQ(overall_fraction({Stage::done, 1, 1}), 1.0);
    EXPECT_EQ(overall_fraction({Stage::done, 0, 0}), 1.0);
}

TEST(OverallFraction, TheLongStagesWeighMost) {
    // Reading the forces and saving take most of a run; the stages between them little.
    const auto share = [](Stage stage, Stage next) {
        return overall_fraction({next, 0, 0}) - overall_fraction({stage, 0, 0});
    };
    const double reading = share(Stage::reading_forces, Stage::writing_results);
    const double saving =
        overall_fraction({Stage::saving, 1, 1}) - overall_fraction({Stage::saving, 0, 0});
    const double resync = share(Stage::resyncing_tables, Stage::saving);
    EXPECT_GT(reading, 0.25);
    EXPECT_GT(saving, 0.25);
    EXPECT_LT(resync, 0.05);
}

}  // namespace
}  // namespace pipeline
