// A sheet's rows as a compact script, the input of the member forces rows target: each line is a
// row (the first line row 1), its fields, separated by tabs, the cells of columns 1, 2, ... An
// empty field is no cell. A field that reads as a decimal number ("12", "-1.5E3") is a number,
// one that starts with '"' is the text after it, with '#' an error (its text whole), with '?' a
// boolean (true for "?1"); any other field is a text.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "xlsx/rows/row_reader.h"

namespace fuzzing {

struct ScriptRow {
    std::uint32_t number = 0;
    std::vector<xlsx::StreamCell> cells;  ///< views into the script
};
using ScriptRows = std::vector<ScriptRow>;

/// The rows of a script that hold a cell, as the sheet reader would deliver them.
ScriptRows parse_rows_script(std::string_view script);

/// Calls `on_row` for every row.
void deliver_rows(const ScriptRows& rows, const xlsx::RowCallback& on_row);

/// Appends a row as the sheet reader delivered it to a script that ends with the row before it,
/// which `lines` counts (blank lines for the rows between them are added). A tab or line break
/// inside a text becomes a blank.
void append_script_row(std::string& script, std::uint32_t& lines, std::uint32_t row,
                       std::span<const xlsx::StreamCell> cells);

}  // namespace fuzzing
