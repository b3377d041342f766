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
#include "xlsx/package/relationships.h"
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

/// What the table parts that a worksheet's relationships lead to say, read before the sheet's
/// rows: the rows are read once, and the header rows of its tables are kept as they pass. The
/// sheet's `<tableParts>`, which names its tables, follows the rows (sheet_tables).
struct TableCandidates {
    std::vector<xlsx::Relationship> rels;         ///< the sheet's relationships
    std::string rels_problem;                     ///< why they cannot be read; empty: they can
    std::vector<TableFacts> tables;               ///< the table parts that could be read
    std::map<std::string, std::string> problems;  ///< part → why it cannot be read
};
TableCandidates read_table_candidates(const xlsx::ZipReader& zip, const xlsx::SheetEntry& sheet);

/// The tables of a worksheet that the checks take: every candidate, those that its
/// `<tableParts>` names (`named_ids`; nullptr when the sheet could not be read to its end) and,
/// as the stricter reading, those that only a relationship leads to. An id that names no table
/// (xlsx::sheet_table_parts, as the workbook loader refuses it), a table part that cannot be read
/// and relationships that cannot be read become unreadable-sheet findings of the sheet.
std::vector<TableFacts> sheet_tables(const TableCandidates& candidates,
                                     const std::vector<std::string>* named_ids,
                                     const xlsx::SheetEntry& sheet, SheetFindings& findings);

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
