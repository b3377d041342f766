// One worksheet of a workbook held in memory: its cells, its look and its tables.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/cell_value.h"
#include "xlsx/row_stream.h"
#include "xlsx/rows/extent.h"
#include "xlsx/table.h"

namespace xlsx {

struct WorksheetImpl;

/// A header cell of row 1: its 1-based column and its value, the sheet's own (no copy of a
/// text), valid until the sheet's cells change.
struct HeaderCell {
    std::uint32_t column = 0;
    const corvenna::CellValue& value;
};

/// One worksheet: a sparse grid of cells addressed by 1-based row and column.
class Worksheet {
public:
    const std::string& name() const;

    /// Last row and column holding a value, the attached row stream included.
    Extent extent() const;

    /// The value at (row, column); an empty value when the cell does not exist. A formula cell's
    /// value is the text "=" followed by its formula (what it stores, not a computed result);
    /// rows of an attached row stream read as empty.
    const corvenna::CellValue& value(std::uint32_t row, std::uint32_t column) const;
    /// Formula text (without '=') of a formula cell, or nothing.
    std::optional<std::string> formula(std::uint32_t row, std::uint32_t column) const;

    /// Writes a value, keeping the cell's style; a formula there is removed.
    void set_value(std::uint32_t row, std::uint32_t column, corvenna::CellValue value);

    /// Cells of row 1 from column 1 to the extent's last column (empty cells included).
    std::vector<HeaderCell> header_cells() const;

    /// Rows `first_row` .. extent's last row, each as its values in columns 1 .. last column.
    std::vector<std::vector<corvenna::CellValue>> rows_from(std::uint32_t first_row) const;

    /// Appends values into columns 1, 2, ... of the row below the extent's last row; an empty
    /// value leaves its cell empty. An existing row element there (formatting only) is reused.
    void append_row(const std::vector<corvenna::CellValue>& values);

    /// Attaches rows produced at save time below the current extent's last row (replacing a
    /// stream attached before). Cells cannot be written inside the stream's rows afterwards.
    void attach_row_stream(std::unique_ptr<RowStream> stream);

    /// Moves every row from `first_row` on `count` rows down, each cell with its value, style and
    /// formula. Formulas are kept as written, their references unchanged: meant for rows whose
    /// formulas name their table's columns (a totals row's SUBTOTAL(109,tbl[Column])). Throws
    /// FormatError when a row would leave the worksheet or the rows meet a row stream.
    void shift_rows_down(std::uint32_t first_row, std::uint32_t count);

    /// Sets the widths of columns 1, 2, ... to `widths`, in characters of the default font's
    /// digits as Excel measures them (0 to 255), replacing the sheet's column definitions.
    /// Throws FormatError for a width outside that span or more widths than columns.
    void set_column_widths(const std::vector<double>& widths);
    /// Freezes row 1 in the sheet's first view: the header row stays in sight while the rows
    /// below it scroll. Any split or frozen pane that view had is replaced.
    void freeze_header_row();
    /// Prints the sheet landscape, as many pages tall as it takes but one page wide, with row 1
    /// repeated at the top of every page.
    void print_one_page_wide_with_header();

    /// The sheet's tables in the order the sheet lists them.
    std::vector<Table*> tables();
    /// Adds a table over `ref` with one header row taken from the sheet's row 1; the name and id
    /// are made unique in the workbook. Returns the new table.
    Table& add_table(const std::string& name, const std::string& ref, const TableStyle& style = {});

    ~Worksheet();

private:
    friend class Workbook;
    friend struct WorkbookImpl;
    explicit Worksheet(std::unique_ptr<WorksheetImpl> impl);
    std::unique_ptr<WorksheetImpl> impl_;
};

}  // namespace xlsx
