// Turns every load combination into a load case and removes "StructuralLoadCombination".
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/callbacks.h"
#include "xlsx/workbook.h"

namespace saf {

/// Combination number → combination name, ascending. A name's number is corvenna::key_number of
/// its cell: the first digit run of a text, the integer part of a number.
using CombinationLookup = std::map<std::int64_t, std::string>;

/// Appends one "StructuralLoadCase" row per combination (formula as description, "Permanent",
/// the chosen load group, "Others"), deletes the combination sheet and returns the lookup.
/// `status_cb` may be empty; `converted`, when given, receives the number of load case rows
/// appended (one per named combination row, also for a name without a number). Throws
/// corvenna::MissingDataError for a missing sheet or "Name", corvenna::UserDataError naming the
/// combination and term whose factor times multiplier is beyond the range of a number.
CombinationLookup extract_and_convert_combinations(xlsx::Workbook& wb,
                                                   const corvenna::StatusCallback& status_cb,
                                                   std::size_t* converted = nullptr);

/// Name → "Description" of every named row of "StructuralLoadCase" whose description is not
/// blank (after the conversion: each combination's formula). Empty without the sheet or column.
std::map<std::string, std::string> load_case_descriptions(xlsx::Workbook& wb);

// The conversion's rules, open to tests.
namespace detail {

/// Formula text of one combination row (values of columns 1..n) given the header map.
std::string build_combination_key(const std::vector<corvenna::CellValue>& row,
                                  const std::map<std::string, std::uint32_t>& header_to_col);

/// A factor magnitude as written in formulas: 1.0 → "1", 0.333333333 → "0.333333".
std::string format_factor(double magnitude);

/// Name of the load group the new load cases reference; may append the fallback row "LG1".
std::string find_permanent_load_group(xlsx::Workbook& wb);

}  // namespace detail

}  // namespace saf
