// Keeps Excel tables in step with their sheets, and wraps the result sheet in its table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "xlsx/workbook.h"

namespace saf {

/// Range a table laid over this sheet's extent gets: at least one data row below the header
/// (Excel refuses a table without one), so a header-only sheet gives "A1:{col}2".
std::string table_ref_for_extent(const xlsx::Extent& extent);

/// Wraps the sheet's extent in a new table of that name with the standard style.
void ensure_table(xlsx::Worksheet& sheet, const std::string& table_name);

/// Appends `values` into columns 1, 2, ... of a new last data row of the sheet: below its last
/// row, or, when the sheet's one table ends in totals rows at the foot of the sheet, above them,
/// so that the totals rows stay the table's last rows (the importer does not read them, and a
/// load case below them would lie outside the table's data).
void append_data_row(xlsx::Worksheet& sheet, const std::vector<corvenna::CellValue>& values);

/// Sets every table of every worksheet to its sheet's extent; returns the tables handled. A table
/// whose range cannot be read or set is skipped and not counted; nothing here fails the run.
std::size_t resync_existing_tables(xlsx::Workbook& wb);

namespace detail {

/// "A1:" + column letters of `last_column` + `last_row`: (15, 321) → "A1:O321".
std::string ref_for_range(std::uint32_t last_column, std::uint32_t last_row);

}  // namespace detail

}  // namespace saf
