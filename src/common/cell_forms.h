// How the conversion reads cell values: blank, text form, number form and the whole number that
// a key cell (a combination or section number, a combination's name) stands for.
#pragma once

#include <cstddef>
#include <cstdint>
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

/// Where the parts of a decimal number text lie: [+-] (digits [. [digits]] | . digits)
/// [(e|E) [+-] digits], the lexical form of an xsd:double without its INF and NaN.
struct DecimalSyntax {
    bool negative = false;
    std::size_t mantissa_begin = 0;  ///< after the sign
    std::size_t mantissa_end = 0;    ///< before the exponent
    long long exponent = 0;          ///< its value, clamped to ±100000
};
/// The parts of `text` (without surrounding blanks) when it is a decimal number text.
std::optional<DecimalSyntax> decimal_syntax(std::string_view text);

/// Parses a decimal number text as number_form does for texts. Words such as "inf" or "nan",
/// a comma, digit separators and hexadecimal forms never count. A magnitude beyond the range of
/// a double gives ±infinity, one below it ±0 (callers that need a finite value check it).
std::optional<double> parse_decimal(std::string_view text);

/// The whole number a key cell stands for: a text gives its first run of decimal digits (flag
/// characters and letters around it ignored, leading zeros not counted: "LC 007*" gives 7), an
/// integer its absolute value, a real the integer part of its absolute value (2.5 gives 2).
/// Nothing for a text without digits, a boolean, an empty cell, and for a value too large for a
/// 64-bit integer: a digit run above 9223372036854775807, a number of 2^63 or more.
std::optional<std::int64_t> key_number(const CellValue& value);

/// The first run of decimal digits in `text` as key_number reads it.
std::optional<std::int64_t> first_digit_run(std::string_view text);

/// The integer part of |value| as key_number reads it; nothing from 2^63 on and for not-a-number.
std::optional<std::int64_t> integer_part(double value);

}  // namespace corvenna
