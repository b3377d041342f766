#include "pipeline/progress.h"

#include <algorithm>
#include <array>

namespace pipeline {

namespace {

struct StageShare {
    Stage stage;
    std::string_view title;
    double share;  ///< of a run's time at 100,000 force rows
};

// The shares are the stage medians of corvenna-cli at 100,000 force rows (the benchmark's input
// pair; 15 runs, each stage from the arrival of its opening status line to the next), rounded.
// The forces are read from the start of the run, beside the input checks and the SAF edits; what
// is left of the reading when the SAF edits are done is the forces stage's share.
constexpr std::array<StageShare, 8> STAGES = {{
    {Stage::checking_inputs, "Checking input files", 0.03},
    {Stage::updating_lcs, "Updating StructuralCurveMember LCS column", 0.04},
    {Stage::building_lookups, "Building member and load-combination lookups", 0.01},
    {Stage::reading_forces, "Reading and transforming member forces", 0.45},
    {Stage::writing_results, "Writing ResultInternalForce1D sheet", 0.02},
    {Stage::resyncing_tables, "Resyncing Excel table ranges", 0.01},
    {Stage::saving, "Saving combined SAF file", 0.44},
    {Stage::done, "Done", 0.0},
}};

static_assert(
    [] {
        for (std::size_t i = 0; i < STAGES.size(); ++i) {
            if (STAGES[i].stage != static_cast<Stage>(i)) return false;
        }
        return true;
    }(),
    "STAGES lists every stage in run order");

// Just short of the end: the bar is full only once the run is done.
constexpr double LAST_BEFORE_DONE = 0.999;

}  // namespace

std::string_view stage_title(Stage stage) { return STAGES[static_cast<std::size_t>(stage)].title; }

double overall_fraction(const Progress& progress) {
    if (progress.stage == Stage::done) return 1.0;
    double before = 0.0;
    double total_share = 0.0;
    for (const StageShare& entry : STAGES) {
        if (entry.stage < progress.stage) before += entry.share;
        total_share += entry.share;
    }
    const double share = STAGES[static_cast<std::size_t>(progress.stage)].share;
    const double within = progress.total == 0
                              ? 0.0
                              : static_cast<double>(std::min(progress.done, progress.total)) /
                                    static_cast<double>(progress.total);
    return std::min((before + share * within) / total_share, LAST_BEFORE_DONE);
}

}  // namespace pipeline
