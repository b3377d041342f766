// The member forces workbook: how messages name it, and which of its sheets holds the forces.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace forces {

/// The member forces workbook as the input checks, the window and every message about the
/// choice of files name it to the user, who picked two files.
inline constexpr const char* FORCES_FILE = "Member Section Forces file";
/// The shorter name that the reader's messages about the workbook's content, and the messages
/// worded after them (a missing file, the run summary), give it.
inline constexpr const char* FORCES_FILE_SHORT = "Member Forces file";

/// The names of the sheet that holds the forces, the one RISA-3D writes first. Defined in one
/// translation unit (see saf/result_columns.h for why).
extern const std::array<std::string_view, 1> FORCES_SHEETS;

/// The sheet of a forces workbook, given its sheet names, that holds the forces: the first of
/// FORCES_SHEETS that the workbook has under exactly that name; nothing when it has none. The
/// input checks and the reading both choose through it.
std::optional<std::string> choose_forces_sheet(const std::vector<std::string>& sheet_names);

}  // namespace forces
