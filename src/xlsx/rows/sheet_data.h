// The rows of a worksheet held compactly: per cell its value, its raw attributes (style and the
// like) and, for the rare formula cell, its formula element; read from and written back to the
// `<sheetData>` element.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/cell_value.h"
#include "xlsx/rows/cell_kinds.h"
#include "xlsx/rows/cell_xml.h"
#include "xlsx/rows/extent.h"

namespace xlsx::detail {

inline constexpr std::uint32_t NO_EXTRA = UINT32_MAX;

/// Parts of a cell few cells have, kept aside so ordinary cells stay small.
struct CellExtra {
    std::string formula_xml;     ///< the `<f>` element as read (shared/array attributes included)
    std::string formula_text;    ///< its text, without '='
    corvenna::CellValue cached;  ///< the cached result written back in `<v>`
    bool cached_error = false;
    std::string tail_xml;  ///< elements after the value (`<extLst>`), as read
};

struct Cell {
    corvenna::CellValue value;
    std::string attributes;  ///< raw attributes other than r and t, each with a leading blank
    std::uint32_t column = 0;
    std::uint32_t extra = NO_EXTRA;
    CellKind kind = CellKind::plain;
};

struct Row {
    std::uint32_t number = 0;
    std::string attributes;   ///< raw attributes other than r, each with a leading blank
    std::vector<Cell> cells;  ///< ascending columns
    std::string tail_xml;     ///< elements after the cells (`<extLst>`), as read
};

/// True when a value counts toward the extent: not empty, not an empty text and not a number
/// that is not finite (both are written as empty cells).
bool holds_value(const corvenna::CellValue& value);

/// What SheetData::load found in a worksheet part besides its rows.
struct SheetDataSpan {
    std::size_t content_begin = 0;  ///< where the sheetData element's content starts in the part
    std::size_t content_end = 0;    ///< and where it ends (equal for `<sheetData/>`)
    bool refers_to_shared_strings = false;    ///< some cell referred to the shared strings
    std::vector<std::string> table_part_ids;  ///< as SheetCursor::table_part_ids
};

class SheetData {
public:
    /// Reads the rows of the worksheet part `xml` in one pass, its elements placed and its cells
    /// decoded as SheetCursor does for every sheet reader. Shared-string cells are resolved
    /// through `shared_strings`. Throws FormatError naming `context` (and the row or cell), also
    /// for a part that SheetCursor refuses as a whole.
    SheetDataSpan load(std::string_view xml, const std::vector<std::string>& shared_strings,
                       const std::string& context);

    /// True when the cells of some row stood out of order or twice and were put right.
    bool repaired() const noexcept { return repaired_; }

    /// The cell at (row, column) or nullptr.
    const Cell* find(std::uint32_t row, std::uint32_t column) const;
    const CellExtra* extra_of(const Cell& cell) const;

    /// Writes a value, keeping the cell's attributes; a formula there is dropped (returns true
    /// then). An empty value on a cell without attributes removes the cell.
    bool set_value(std::uint32_t row, std::uint32_t column, corvenna::CellValue value);

    /// Renumbers every row from `first` on `count` rows further down, cells as they are. The
    /// caller checks that the last row stays inside a worksheet.
    void shift_rows_down(std::uint32_t first, std::uint32_t count);

    /// Removes row elements in [first, last] that hold no value (formatting only).
    void drop_rows_without_values(std::uint32_t first, std::uint32_t last);

    /// Extent of the stored cells.
    Extent extent() const;

    const std::vector<Row>& rows() const noexcept { return rows_; }
    /// Index of the first row numbered `row` or later.
    std::size_t lower_bound(std::uint32_t row) const;

    /// Appends the `<row>` elements of rows_[first, last) to `out`; text cells as references to
    /// the items that `numbering` gives, or inline without one.
    void write_rows(std::size_t first, std::size_t last, std::string& out,
                    SharedStringNumbering* numbering = nullptr) const;

private:
    Row& row_for_write(std::uint32_t row);

    std::vector<Row> rows_;
    std::vector<CellExtra> extras_;
    mutable std::optional<Extent> extent_;
    bool repaired_ = false;
};

}  // namespace xlsx::detail
