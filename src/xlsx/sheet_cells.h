// What every reader of a worksheet's `<sheetData>` agrees on, so that the workbook loader and the
// streaming row reader read a sheet alike: where each row and cell stands, the order in which
// they may come, what a cell's type and stored value mean, and how a fault is worded.
//
// Rows must come in ascending order, each once. ECMA-376 sets no order, but Excel requires
// ascending rows (it repairs a file without them, dropping cells), so no workbook that Excel
// saves or opens cleanly has them. A reader that streams a sheet of a million rows could put them
// back in order only by holding the whole sheet, and in the member forces sheet, whose rows take
// their combination and member from the rows above them, another order would change what the
// rows mean without a word. Cells of one row may come in any order, and twice: every reader holds
// a row whole and puts its cells in column order, a later cell with the same reference
// replacing the earlier one, as Excel and other readers take them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/cell_value.h"

namespace xlsx::detail {

/// The type that a cell's `t` attribute names; a number when it has none.
enum class CellType : std::uint8_t {
    number,
    shared_string,
    inline_string,
    formula_string,
    boolean,
    error,
    date
};

/// What a cell holds once its stored content is decoded by its type.
enum class ValueKind : std::uint8_t { none, number, text, boolean, error, date };

struct StoredValue {
    ValueKind kind = ValueKind::none;
    /// A number's text or an error code without the blanks around it; a text or date as stored
    /// (a shared string as the table holds it); "1" or "0" for a boolean.
    std::string_view text;
    const std::string* shared = nullptr;  ///< the shared string that `text` shows, if any
};

/// Follows the rows and cells of one `<sheetData>` as a reader meets their elements, checks where
/// they stand and decodes their values. Every fault is a FormatError whose message begins with
/// the place that names the sheet ("{file}: sheet '{name}' ({part})") and names the row or cell.
class SheetCursor {
public:
    SheetCursor(std::string place, const std::vector<std::string>& shared_strings);

    /// A `<row>` opens; `r` is its r attribute, nullptr when it has none. A row without a number
    /// follows the row before, unless its first cell's reference names its row.
    void open_row(const char* r);
    /// A `<c>` opens; `r` is its r attribute or nullptr. Returns the cell's column: the
    /// reference's, or the one after the cell before it.
    std::uint32_t open_cell(const char* r);
    /// The `<row>` closes.
    void close_row();

    bool in_row() const noexcept { return in_row_; }
    /// The number of the row that is open, or of the last one closed.
    std::uint32_t row() const noexcept { return row_; }
    /// The column of the cell opened last.
    std::uint32_t column() const noexcept { return column_; }
    /// Whether a cell of the open row stood left of, or at, a cell before it in that row.
    bool cells_out_of_order() const noexcept { return cells_out_of_order_; }

    /// The type that a cell's t attribute names (nullptr: none); throws for an unknown one.
    CellType type_of(const char* t) const;
    /// Decodes what the cell opened last stores: its `<v>` text, or for an inline string its
    /// `<is>` text. Throws for a number, boolean or shared-string index that is none, and for a
    /// shared string the table does not hold.
    StoredValue decode(CellType type, std::string_view stored) const;

    /// The rows from here on are a segment of their own, cut out of the middle of a sheet: they
    /// are numbered without regard to the rows before, and the first must carry its number.
    void begin_segment() noexcept;
    /// The number of the first row since the start or the last begin_segment() (0: none yet).
    std::uint32_t first_row() const noexcept { return first_row_; }
    /// The number of the last row closed (0: none yet).
    std::uint32_t last_row() const noexcept { return last_row_; }

    [[noreturn]] void fail(const std::string& problem) const;
    /// Fails for XML that the parser refused at byte `offset` of the part.
    [[noreturn]] void fail_xml(std::uint64_t offset, const std::string& problem) const;

private:
    void number_row(std::uint32_t row);
    [[noreturn]] void fail_value(const char* what, std::string_view stored) const;

    std::string place_;
    const std::vector<std::string>& shared_strings_;
    bool in_row_ = false;
    bool row_numbered_ = false;  ///< the open row's number is its own or its first cell's
    bool numbered_row_required_ = false;
    bool cells_out_of_order_ = false;
    std::uint32_t row_ = 0;
    std::uint32_t last_row_ = 0;
    std::uint32_t first_row_ = 0;
    std::uint32_t column_ = 0;
};

/// The value of a number text that SheetCursor::decode accepted: an integer when it has no '.',
/// 'e' or 'E' and fits in 64 bits, a real otherwise (±infinity beyond the range of a double).
corvenna::CellValue number_value(std::string_view text);

}  // namespace xlsx::detail
