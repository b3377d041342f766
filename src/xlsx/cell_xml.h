// How a cell is written into a worksheet's `<sheetData>`; shared by the sheet writer and by the
// row streams that produce big generated sheets.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/cell_value.h"

namespace xlsx {

/// Appends `<c>` for a value: integers and reals as `<v>` (a real always with '.' or an
/// exponent, so it reads back as a real), booleans t="b", texts as inline strings
/// (t="inlineStr", xml:space="preserve" when the text starts or ends with white space). An empty
/// value gives a cell only when it has `attributes` (raw, such as " s=\"3\""). A real that is
/// not finite, which xlsx cannot store, becomes the error value #NUM!.
void append_value_cell(std::string& out, std::uint32_t row, std::uint32_t column,
                       const corvenna::CellValue& value, std::string_view attributes = {});

/// Appends a real number as stored text that reads back as the same real: "12.0", "0.1", "1e+16".
void append_real(std::string& out, double value);

/// Appends an integer in decimal digits.
void append_integer(std::string& out, std::int64_t value);

}  // namespace xlsx
