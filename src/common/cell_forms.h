// How the conversion reads cell values: blank, text form and number form.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/cell_value.h"

namespace corvenna {

/// Empty cell, empty text, the number 0 (also -0.0) or the boolean false.
bool is_blank(const corvenna::CellValue& value);

/// Text form: text unchanged; integer in decimal digits; real in its shortest round-trip form,
/// a whole real with one decimal place (7.0), |x| ≥ 1e16 or < 1e-4 in exponent form (1e+16,
/// 1e-05, 1.5e+16); booleans True/False; an empty cell gives "".
std::string text_form(const corvenna::CellValue& value);

/// Text form of a real number alone (as text_form writes it; "inf", "-inf", "nan" when not finite).
std::string real_text_form(double value);

/// Number form: numbers unchanged, booleans 1/0, a text that reads as a decimal number (sign,
/// digits, optional point, optional exponent; surrounding blanks ignored). Otherwise nothing.
std::optional<double> number_form(const corvenna::CellValue& value);

/// Parses a decimal number text as number_form does for texts. Words such as "inf" or "nan",
/// a comma, digit separators and hexadecimal forms never count. A magnitude beyond the range of
/// a double gives ±infinity, one below it ±0 (callers that need a finite value check it).
std::optional<double> parse_decimal(std::string_view text);

}  // namespace corvenna
