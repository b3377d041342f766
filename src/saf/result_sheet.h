// Writes the sheet "ResultInternalForce1D": every placeable section force, compactly held and
// serialized straight into the package when the workbook is saved.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "common/callbacks.h"
#include "forces/member_force_table.h"
#include "saf/combinations.h"
#include "saf/member_sheet.h"
#include "saf/result_columns.h"
#include "saf/sheet_names.h"
#include "xlsx/workbook.h"

namespace saf {

inline constexpr std::int64_t DEFAULT_SECTION_COUNT = 5;

/// Section number → fraction of member length, evenly spaced with both ends; n < 2 → {1: 0.0}.
std::map<std::int64_t, double> build_section_fractions(std::int64_t max_sec);

/// One data row of the result sheet, kept compact: its member and forces stay in the table.
struct WrittenRow {
    double position = 0;          ///< section position along the member [m]
    std::uint32_t force_row = 0;  ///< index into MemberForceTable::rows
    std::uint32_t index = 0;      ///< running index within member and load case, from 1
    std::uint32_t load_case = 0;  ///< index into ResultRows::load_cases
};

/// What the data rows of the result sheet are serialized from: shared by the workbook that
/// writes them and by whoever looks at them after the run, never changed once written.
struct ResultRows {
    std::shared_ptr<const forces::MemberForceTable> forces;
    std::vector<std::string> load_cases;  ///< load case names, by WrittenRow::load_case
    std::vector<WrittenRow> rows;         ///< in sheet order: by member label, LC, section
};

struct ResultSheetOutcome {
    std::size_t rows_written = 0;
    std::shared_ptr<const ResultRows> rows;
    std::set<std::string> missing_members;
    std::set<std::int64_t> missing_lcs;
    std::set<std::int64_t> missing_secs;
    std::int64_t detected_max_sec = DEFAULT_SECTION_COUNT;
};

/// Replaces any sheet of that name (in any case) with a new last sheet holding the placeable rows,
/// wrapped in "tblResultInternalForce1D". `progress_cb` may be empty. The sheet's data rows are
/// written from the returned ResultRows when the workbook is saved; they share `forces`. Throws
/// corvenna::UserDataError, leaving `wb` unchanged, when the rows would not fit in an xlsx sheet.
ResultSheetOutcome append_result_internal_force_sheet(
    xlsx::Workbook& wb, std::shared_ptr<const forces::MemberForceTable> forces,
    const MemberLengths& member_lengths, const CombinationLookup& lcomb_lookup,
    const corvenna::CountCallback& progress_cb = {});
/// As above for a table the caller keeps: `forces` must outlive every save of `wb` and every
/// use of the returned ResultRows.
ResultSheetOutcome append_result_internal_force_sheet(
    xlsx::Workbook& wb, const forces::MemberForceTable& forces, const MemberLengths& member_lengths,
    const CombinationLookup& lcomb_lookup, const corvenna::CountCallback& progress_cb = {});
/// A temporary table would be gone before the save that writes the sheet's rows from it.
ResultSheetOutcome append_result_internal_force_sheet(
    xlsx::Workbook& wb, const forces::MemberForceTable&& forces,
    const MemberLengths& member_lengths, const CombinationLookup& lcomb_lookup,
    const corvenna::CountCallback& progress_cb = {}) = delete;

}  // namespace saf
