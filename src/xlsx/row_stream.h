// Rows that a worksheet produces only while it is saved, never held as cells.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace xlsx {

/// A text of a row stream and the number of the stream's cells that hold it.
struct StreamText {
    std::string text;  ///< as the cells show it (not escaped)
    std::size_t cells = 0;
};

/// Rows that a worksheet produces only while it is saved (the result sheet): serialized straight
/// into the package from a compact store, never held as cells. They follow the sheet's cell rows.
class RowStream {
public:
    virtual ~RowStream() = default;
    /// Number of rows the stream writes; they occupy consecutive sheet rows.
    virtual std::size_t row_count() const = 0;
    /// Number of columns of the widest row (for the extent); 0 when there are no rows.
    virtual std::uint32_t column_count() const = 0;
    /// The texts of the stream's text cells in the order in which its rows first show them (row
    /// by row, each row's cells by column), each with the number of cells that hold it. A text
    /// may stand twice (a member named like a load case); the save gives both the same item.
    virtual std::vector<StreamText> texts() const = 0;
    /// Appends the `<row>` elements of stream rows [first, last) (0-based) to `out`, written
    /// with RowXml; the first stream row is sheet row `first_sheet_row`. A cell holding texts()[k]
    /// ends with `text_endings[k]` (text_cell_ending). Saving calls it for
    /// several batches at once, from threads of its own.
    virtual void write_rows(std::size_t first, std::size_t last, std::uint32_t first_sheet_row,
                            const std::vector<std::string>& text_endings,
                            std::string& out) const = 0;
};

}  // namespace xlsx
