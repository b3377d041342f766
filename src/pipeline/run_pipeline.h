// The conversion from two RISA-3D exports to one SAF workbook, stage by stage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/callbacks.h"
#include "forces/member_force_table.h"
#include "pipeline/progress.h"
#include "pipeline/renumbering.h"

namespace saf {
struct ResultRows;
}

namespace pipeline {

/// Why a run wrote no result row.
enum class ZeroRowsCause {
    no_force_rows,                      ///< the forces sheet gave no force row
    no_member_matched,                  ///< none of its members is in the SAF
    combination_names_without_numbers,  ///< the SAF's combination names hold no number
    no_combination_matched,             ///< none of its combination numbers is in the SAF
    no_section_placed,                  ///< none of its section numbers has a position
    no_row_complete,  ///< each row lacked one of the three, but no one of them all rows
};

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
    /// Load case name → its description in StructuralLoadCase (a combination's formula).
    std::map<std::string, std::string> load_case_descriptions;
    /// Load case rows made from the SAF's combinations: more than lcombs_in_saf when names hold
    /// no number or two names give one number.
    std::int64_t lcombs_converted = 0;
    /// Combination numbers that RISA-3D flagged with a '*', ascending (the flag note's).
    std::vector<std::int64_t> flagged_lcs;
    /// Force cells the reader took as 0 without a number, and rows it dropped.
    forces::UnreadCells unread;
    /// The run wrote no result row; the likeliest causes, most likely first (empty otherwise).
    bool wrote_nothing = false;
    std::vector<ZeroRowsCause> zero_row_causes;
    /// The rows written to ResultInternalForce1D, as written; shared and never changed.
    std::shared_ptr<const saf::ResultRows> result_rows;
};

using corvenna::StatusCallback;

/// Runs every stage in order, reporting each stage's lines through `status_cb` and where the run
/// stands through `progress_cb` (may be empty): every stage as it begins (before its opening
/// line), the rows of the forces reading, of the result sheet and of the save as they go, and
/// Stage::done after "Done.". Both are called on the calling thread. The output is written in
/// one pass, as Workbook::save writes (io/save_file.h: until it is complete, `out_path` holds
/// what it held before the run). The pass reports "Saving
/// combined SAF file to {name}..." as it begins, "Converting string cells ..." when it writes its
/// first worksheet, "  Found {cells} ..." once it has written the last one, and "  Converted
/// {cells} string cells." once the package has replaced `out_path`. Failures (InputFileError,
/// corvenna::MissingDataError, anything else) pass on unchanged.
RunResult run_pipeline(const std::filesystem::path& saf_path,
                       const std::filesystem::path& forces_path,
                       const std::filesystem::path& out_path, const StatusCallback& status_cb,
                       const ProgressCallback& progress_cb = {});

/// Describes the section count: "positions 0/0.25/0.5/0.75/1 of member length" or
/// "evenly spaced every 0.1429 of member length, end to end".
std::string describe_section_count(std::int64_t detected_max_sec);

}  // namespace pipeline
