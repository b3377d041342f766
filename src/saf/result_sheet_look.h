// How the result sheet looks when it is opened: columns wide enough for their headers and the
// values they usually hold, and the header row frozen. Nothing the importer reads changes.
#pragma once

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

/// Sets the result sheet's column widths and freezes its header row.
void apply_result_sheet_look(xlsx::Worksheet& sheet, const std::vector<std::string>& member_labels,
                             const CombinationLookup& load_cases);

}  // namespace saf
