// The benchmark's printed result: end-to-end medians against the limit, per-stage medians, and
// the limit measure with the output's size against zlib level 6.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "floor_measure.h"
#include "limit_measure.h"
#include "pipeline_runs.h"

namespace bench {

/// Everything measured for one input size.
struct SizeResult {
    std::int64_t size = 0;  ///< the requested force rows, naming the input files
    std::vector<RunSample> in_process;
    std::vector<RunSample> cli;
    std::optional<LimitMeasure> limit;
    std::string limit_failure;
    std::optional<FloorMeasure> floor;
    std::string floor_failure;
};

/// Median of `values` (mean of the two middle ones for an even count); 0 when empty.
double median(std::vector<double> values);

/// Prints the machine line and the three tables, as Markdown, to stdout; `load_at_start` is the
/// one-minute load average before the first run.
void print_report(const std::vector<SizeResult>& results, int runs, double load_at_start);

/// The one-minute load average of the machine (other processes competing for the cores).
double load_average();

}  // namespace bench
