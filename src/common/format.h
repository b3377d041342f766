// How numbers, lists and paths are written in status lines, summaries, formulas and messages.
// Every conversion here ignores the process locale: a window toolkit may set one whose decimal
// separator is a comma, and the texts must not change with it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace corvenna {

/// General numeric form with `precision` significant digits (like printf "%.{p}g"): fixed unless
/// the exponent is below -4 or at least `precision`; trailing zeros and a bare point removed.
/// 0.1428571 at 4 → "0.1429"; 1234567.5 at 6 → "1.23457e+06"; 1.0 → "1".
std::string general_number(double value, int precision);

/// A count with a comma between groups of three digits: 1234567 → "1,234,567".
std::string with_thousands(std::int64_t value);

/// Numbers in bracket form: [3, 7, 12].
std::string bracket_list(const std::vector<std::int64_t>& numbers);

/// Texts in bracket form, each in single quotes: ['M12', 'M7']. A quote, backslash or control
/// character inside a text is written as a backslash escape (\', \\, \n, \r, \t, \x07) so the
/// list stays readable on one line; other characters, non-ASCII letters included, stay as they are.
std::string bracket_list(const std::vector<std::string>& texts);

/// Shortest decimal text that reads back to the same double (to_chars), as Excel stores numbers.
std::string shortest_number(double value);

/// A path as UTF-8 text, exactly as it is held (separators unchanged).
std::string path_text(const std::filesystem::path& path);

/// A path from UTF-8 text (on Windows not through the ANSI code page).
std::filesystem::path path_from_text(std::string_view utf8);

}  // namespace corvenna
