// The rows of a worksheet held compactly: per cell its value (a text many cells show held once,
// by the workbook), its raw attributes (style and the like) and, for the rare formula cell, its
// formula element; read from and written back to the `<sheetData>` element.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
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
inline constexpr std::uint32_t NO_TEXT = UINT32_MAX;

/// A text that the workbook holds once, however many cells show it: an item of the shared
/// strings it was read with, or an inline string with runs.
struct TextItem {
    corvenna::CellValue text;  ///< the text a cell with it shows (always a std::string)
    std::string runs;          ///< its runs as read (SharedStringItem::runs); empty for plain text
};
/// The workbook's texts; a cell refers to one by its place, which never moves.
using TextItems = std::deque<TextItem>;

/// Parts of a cell few cells have, kept aside so ordinary cells stay small.
struct CellExtra {
    std::string formula_xml;     ///< the `<f>` element as read (shared/array attributes included)
    std::string formula_text;    ///< its text, without '='
    corvenna::CellValue cached;  ///< the cached result written back in `<v>`
    bool cached_error = false;
    /// A cached number's text as read, where it would not be written back the same.
    std::string cached_text;
    std::string tail_xml;  ///< elements after the value (`<extLst>`), as read

    bool has_formula() const noexcept { return !formula_xml.empty(); }
};

struct Cell {
    /// The value, but for a cell that shows a text item: empty there, the item holds it.
    corvenna::CellValue value;
    std::string attributes;  ///< raw attributes other than r and t, each with a leading blank
    std::uint32_t column = 0;
    std::uint32_t extra = NO_EXTRA;
    /// A text cell: the TextItem it shows. A number cell: its text as read, in the sheet's number
    /// texts, where it would not be written back the same (`1.50`, twenty digits).
    std::uint32_t text = NO_TEXT;
    /// What the value is; `error` and `date` are texts written back with their type. A formula
    /// cell (see CellExtra) is `text`, its value "=" and the formula.
    ValueKind kind = ValueKind::none;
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
    /// The part without the sheetData element's content: the bytes before it and after it.
    std::string outside;
    std::size_t rows_at = 0;                  ///< where in `outside` the content stood
    bool refers_to_shared_strings = false;    ///< some cell referred to the shared strings
    bool holds_inline_strings = false;        ///< some cell was an inline string
    std::vector<std::string> table_part_ids;  ///< as SheetCursor::table_part_ids
};

/// Takes the pieces of a part in order.
using PieceSink = std::function<void(std::string_view piece)>;
/// Hands a part over to `sink` in pieces of any size, as they are inflated.
using PartPieces = std::function<void(const PieceSink& sink)>;

/// How a save writes text cells: as references to the items that `numbering` gives them, or
/// inline without a numbering. `numbered` remembers, for the whole save, the index each TextItem
/// took, so that a text many cells show is handed to the numbering once.
struct TextCellForm {
    SharedStringNumbering* numbering = nullptr;
    std::vector<std::size_t>* numbered = nullptr;  ///< by TextItem; SIZE_MAX while none
};

class SheetData {
public:
    /// Reads the rows of a worksheet part in one pass as its pieces come, keeping only the rows
    /// and what lies outside them (SheetDataSpan), its elements placed and its cells
    /// decoded as SheetCursor does for every sheet reader. The first `shared_count` items of
    /// `texts` are the shared strings that cells of type "s" refer to; an inline string with runs
    /// becomes an item of its own, added. `texts` must outlive the rows. Throws FormatError
    /// naming `context` (and the row or cell), also for a part that SheetCursor refuses as a
    /// whole.
    SheetDataSpan load(const PartPieces& pieces, TextItems& texts, std::size_t shared_count,
                       const std::string& context);
    /// The same, for a part held whole.
    SheetDataSpan load(std::string_view xml, TextItems& texts, std::size_t shared_count,
                       const std::string& context);

    /// True when the cells of some row stood out of order or twice and were put right.
    bool repaired() const noexcept { return repaired_; }

    /// The cell at (row, column) or nullptr.
    const Cell* find(std::uint32_t row, std::uint32_t column) const;
    const CellExtra* extra_of(const Cell& cell) const;
    /// The value a cell shows: its own, or its text item's (no copy).
    const corvenna::CellValue& value_of(const Cell& cell) const;
    /// The item a text cell shows, or nullptr.
    const TextItem* text_item_of(const Cell& cell) const;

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

    /// Appends the `<row>` elements of rows_[first, last) to `out`, text cells in `form`. A cell
    /// the run did not change goes back as read: a number as its text, a text with runs with
    /// them.
    void write_rows(std::size_t first, std::size_t last, std::string& out,
                    const TextCellForm& form = {}) const;

private:
    Row& row_for_write(std::uint32_t row);
    bool holds_value(const Cell& cell) const { return detail::holds_value(value_of(cell)); }
    void write_text_item(std::string& out, const Row& row, const Cell& cell, std::string_view tail,
                         const TextCellForm& form) const;

    std::vector<Row> rows_;
    std::vector<CellExtra> extras_;
    std::vector<std::string> number_texts_;
    const TextItems* texts_ = nullptr;
    mutable std::optional<Extent> extent_;
    bool repaired_ = false;
};

}  // namespace xlsx::detail
