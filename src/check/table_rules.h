// Excel's rules for table objects beyond the schemas, which Excel enforces by refusing or
// "repairing" the workbook: ref width equals the number of columns, column names unique and
// equal to the header cells, at least one data row, the autoFilter inside the ref, names and ids
// unique in the workbook. Also whether an object sheet's rows lie inside its table, the only rows
// the importer reads.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "check/finding_list.h"
#include "xlsx/package/package_map.h"
#include "xlsx/parts/table_part.h"
#include "xlsx/rows/cell_ref.h"
#include "xlsx/zip/zip_reader.h"

namespace check::detail {

/// A cell range such as A1:O121.
using Range = xlsx::CellRange;

/// What a table part says about itself, and where it stands.
struct TableFacts : xlsx::TablePartFacts {
    std::string sheet;  ///< the worksheet that holds the table
    std::string part;
    std::optional<Range> range;  ///< nothing when ref is no range of two corners
};

/// The texts of a header row: column → text as the cell shows it.
using HeaderTexts = std::map<std::uint32_t, std::string>;

/// The tables of a worksheet, found through its relationships. A table part that is missing or
/// cannot be read becomes an unreadable-sheet finding of the sheet.
std::vector<TableFacts> read_tables(const xlsx::ZipReader& zip, const xlsx::SheetEntry& sheet,
                                    SheetFindings& findings);

/// The rules within one table; `header_row` holds the cells of the table's first row.
void check_table(const TableFacts& table, const HeaderTexts& header_row, SheetFindings& findings);

/// Table names (name and display name, without regard to case) and ids used twice: one finding
/// for each table that takes the name, or the id, of a table before it, naming the first such.
void check_table_identities(const std::vector<const TableFacts*>& tables, FindingList& findings);

/// Whether the rows 2 to `last_row` of an object sheet lie inside a table whose header row is
/// row 1.
void check_rows_in_table(const std::vector<TableFacts>& tables, std::uint32_t last_row,
                         SheetFindings& findings);

}  // namespace check::detail
