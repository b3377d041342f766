// Writes the sheet "ResultInternalForce1D": every placeable section force, compactly held and
// serialized straight into the package when the workbook is saved.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "common/callbacks.h"
#include "forces/member_force_table.h"
#include "saf/combinations.h"
#include "saf/member_sheet.h"
#include "xlsx/workbook.h"

namespace saf {

inline constexpr std::int64_t DEFAULT_SECTION_COUNT = 5;
inline constexpr std::array<const char*, 15> RESULT_HEADERS = {
    "Result on",        "Member",          "Member rib",     "Result for", "Load case",
    "Load combination", "Combination key", "Section at [m]", "Index",      "N [kN]",
    "Vy [kN]",          "Vz [kN]",         "Mx [kNm]",       "My [kNm]",   "Mz [kNm]"};
inline constexpr const char* RESULT_SHEET_NAME = "ResultInternalForce1D";
inline constexpr const char* RESULT_TABLE_NAME = "tblResultInternalForce1D";

/// Section number → fraction of member length, evenly spaced with both ends; n < 2 → {1: 0.0}.
std::map<std::int64_t, double> build_section_fractions(std::int64_t max_sec);

struct ResultSheetOutcome {
    std::size_t rows_written = 0;
    std::set<std::string> missing_members;
    std::set<std::int64_t> missing_lcs;
    std::set<std::int64_t> missing_secs;
    std::int64_t detected_max_sec = DEFAULT_SECTION_COUNT;
};

/// Replaces any sheet of that name with a new last sheet holding the placeable rows, wrapped in
/// "tblResultInternalForce1D". `progress_cb` may be empty. The sheet's data rows are written from
/// `forces` when the workbook is saved, so `forces` must outlive every save of `wb`. Throws
/// std::runtime_error, leaving `wb` unchanged, when the rows would not fit in an xlsx sheet.
ResultSheetOutcome append_result_internal_force_sheet(
    xlsx::Workbook& wb, const forces::MemberForceTable& forces, const MemberLengths& member_lengths,
    const CombinationLookup& lcomb_lookup, const corvenna::CountCallback& progress_cb = {});
/// A temporary table would be gone before the save that writes the sheet's rows from it.
ResultSheetOutcome append_result_internal_force_sheet(
    xlsx::Workbook& wb, const forces::MemberForceTable&& forces,
    const MemberLengths& member_lengths, const CombinationLookup& lcomb_lookup,
    const corvenna::CountCallback& progress_cb = {}) = delete;

}  // namespace saf
