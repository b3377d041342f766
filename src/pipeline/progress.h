// Where a run stands: its stages in order, and the one overall fraction that every front end
// shows, each stage weighed by its usual share of a run's time.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace pipeline {

/// The stages of a run, in run order.
enum class Stage {
    checking_inputs,   ///< the input checks, which load the SAF workbook
    updating_lcs,      ///< the member LCS switch
    building_lookups,  ///< member lengths, and the combinations turned into load cases
    reading_forces,    ///< the member forces (read ahead from the start of the run)
    writing_results,   ///< the sheet ResultInternalForce1D
    resyncing_tables,  ///< the table ranges
    saving,            ///< the one pass that writes the package, text cells as shared strings
    done,              ///< the output is in place
};

/// The stage's title, which opens its status line: "Reading and transforming member forces".
std::string_view stage_title(Stage stage);

/// Where a run stands: `done` of `total` units of the current stage's work (rows, for the
/// stages that report more than their start). A stage that has just begun reports 0 of 0.
struct Progress {
    Stage stage = Stage::checking_inputs;
    std::size_t done = 0;
    std::size_t total = 0;
    bool operator==(const Progress&) const = default;
};

/// Takes one report per call, on the thread that runs the pipeline.
using ProgressCallback = std::function<void(const Progress&)>;

/// The run's overall fraction, from 0 to 1: the shares of the stages before this one, and this
/// stage's share in proportion to `done` of `total`. It reaches 1 only with Stage::done.
double overall_fraction(const Progress& progress);

}  // namespace pipeline
