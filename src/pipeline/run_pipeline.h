// The conversion from two RISA-3D exports to one SAF workbook, stage by stage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pipeline/renumbering.h"

namespace saf {
struct ResultRows;
}

namespace pipeline {

/// Summary record of a successful run.
struct RunResult {
    std::int64_t lcs_changed = 0;
    std::int64_t members_in_saf = 0;
    std::int64_t lcombs_in_saf = 0;
    std::int64_t force_rows = 0;
    std::int64_t rows_written = 0;
    std::vector<std::string> missing_members;  ///< ascending by character code
    std::vector<std::int64_t> missing_lcs;     ///< ascending
    std::vector<std::int64_t> missing_secs;    ///< ascending
    std::int64_t detected_max_sec = 0;
    RenumberFinding renumber;
    std::filesystem::path out_path;
    /// The rows written to ResultInternalForce1D, as written; shared and never changed.
    std::shared_ptr<const saf::ResultRows> result_rows;
};

using StatusCallback = std::function<void(const std::string&)>;
using ProgressCallback = std::function<void(std::size_t cur, std::size_t tot)>;

/// Runs every stage in order, reporting through the sinks; `progress_cb` may be empty.
/// Failures (InputFileError, corvenna::MissingDataError, anything else) pass on unchanged.
RunResult run_pipeline(const std::filesystem::path& saf_path,
                       const std::filesystem::path& forces_path,
                       const std::filesystem::path& out_path, const StatusCallback& status_cb,
                       const ProgressCallback& progress_cb = {});

/// Describes the section count: "positions 0/0.25/0.5/0.75/1 of member length" or
/// "evenly spaced every 0.1429 of member length, end to end".
std::string describe_section_count(std::int64_t detected_max_sec);

}  // namespace pipeline
