// The object sheets of a SAF workbook, each named once: the sheets the conversion edits and
// writes, and the import check reads.
#pragma once

namespace saf {

inline constexpr const char* MEMBER_SHEET = "StructuralCurveMember";
inline constexpr const char* LOAD_CASE_SHEET = "StructuralLoadCase";
inline constexpr const char* LOAD_GROUP_SHEET = "StructuralLoadGroup";
inline constexpr const char* COMBINATION_SHEET = "StructuralLoadCombination";
inline constexpr const char* MODEL_SHEET = "Model";
inline constexpr const char* RESULT_SHEET_NAME = "ResultInternalForce1D";
inline constexpr const char* RESULT_TABLE_NAME = "tblResultInternalForce1D";

}  // namespace saf
