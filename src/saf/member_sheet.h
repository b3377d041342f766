// Edits of the member sheet "StructuralCurveMember": the LCS switch and the member lengths.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>

#include "xlsx/workbook.h"

namespace saf {

/// Member name (text form of "Name") to its length in metres as the sheet holds it.
using MemberLengths = std::unordered_map<std::string, double>;

/// Rewrites every "LCS" cell holding exactly "Y by vector" to "Z by vector"; returns the count.
/// Throws corvenna::MissingDataError when the sheet or the "LCS" header is absent.
std::size_t update_structural_curve_member_lcs(xlsx::Workbook& wb);

/// Member name → length [m]. Throws corvenna::MissingDataError without "Name"/"Length [m]";
/// throws corvenna::UserDataError naming the file, sheet, cell and value for a length that is
/// no number.
MemberLengths build_member_length_lookup(xlsx::Workbook& wb);

}  // namespace saf
