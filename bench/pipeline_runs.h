// One measured conversion of an input pair, in-process (the pipeline called in a forked child of
// the benchmark) or through corvenna-cli, each in its own process so its peak memory is its own.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "stage_times.h"

namespace bench {

/// The three files of one conversion.
struct ConversionFiles {
    std::filesystem::path saf;
    std::filesystem::path forces;
    std::filesystem::path out;
};

/// What one run measured.
struct RunSample {
    bool succeeded = false;
    std::string failure;
    double wall_seconds = 0.0;
    double cpu_seconds = 0.0;  ///< user plus system time of the run's process
    double peak_rss_mb = 0.0;
    std::int64_t force_rows = -1;    ///< in-process runs only
    std::int64_t rows_written = -1;  ///< in-process runs only
    std::vector<StageTime> stages;   ///< in-process runs only
};

/// Runs the pipeline once in a forked child; wall time from the call to its return.
RunSample run_in_process(const ConversionFiles& files, unsigned timeout_seconds);

/// Runs `cli` once on the files, its output going to `log`; wall time from start to exit.
RunSample run_cli(const std::filesystem::path& cli, const ConversionFiles& files,
                  const std::filesystem::path& log, unsigned timeout_seconds);

}  // namespace bench
