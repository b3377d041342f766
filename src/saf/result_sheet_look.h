// How the result sheet looks when it is opened or printed: columns wide enough for their headers
// and the values they usually hold, numbers to three decimals, the header row frozen and
// repeated on every printed page, and the workbook opening on it. Nothing the importer reads
// changes: the cells keep their full precision.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "saf/combinations.h"
#include "xlsx/workbook.h"

namespace saf {

/// Widths of the result sheet's columns A to O, in characters: each fits its header beside the
/// table's filter button, and the member labels, load case names or numbers below it (a text
/// column stops growing at 40 characters).
std::vector<double> result_column_widths(const std::vector<std::string>& member_labels,
                                         const CombinationLookup& load_cases);

/// How positions and forces show: three decimals.
inline constexpr const char* RESULT_NUMBER_FORMAT = "0.000";

/// The cell format of the result sheet's positions and forces (RESULT_NUMBER_FORMAT), added
/// to `wb`'s styles.
std::uint32_t result_number_style(xlsx::Workbook& wb);

/// Sets the result sheet's column widths, freezes its header row, prints it landscape and one
/// page wide with the header row on every page, and opens `wb` on it.
void apply_result_sheet_look(xlsx::Workbook& wb, xlsx::Worksheet& sheet,
                             const std::vector<std::string>& member_labels,
                             const CombinationLookup& load_cases);

}  // namespace saf
