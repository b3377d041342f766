// How SAF sheet edits find their columns (header texts in row 1, compared exactly) and name the
// workbook in their failures.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "xlsx/workbook.h"

namespace saf {

/// The SAF workbook as a failure about its content names it to the user, who picked two files.
inline constexpr const char* SAF_FILE = "RISA SAF file";

/// Which of several header cells with the same text wins.
enum class Match { first, last };

/// Column (1-based) of the header cell in row 1 whose value is exactly the text `header`;
/// a number never equals a text. Nothing when no cell matches.
std::optional<std::uint32_t> find_column(const xlsx::Worksheet& sheet, std::string_view header,
                                         Match match);

/// Text form of every non-blank header cell to its column; a later cell replaces an earlier one.
std::map<std::string, std::uint32_t> header_map(const xlsx::Worksheet& sheet);

}  // namespace saf
