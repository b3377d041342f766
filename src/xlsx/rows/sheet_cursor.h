// What every reader of a worksheet's `<sheetData>` agrees on, so that the workbook loader and the
// streaming row reader read a sheet alike: which elements of the part hold the rows, where each
// row and cell stands, the order in which they may come, what a cell's type and stored value
// mean, and how a fault is worded.
//
// The rows are the `<row>` children of the one `<sheetData>` child of the part's `<worksheet>`
// root, their cells the `<c>` children of a row, a cell's value its `<v>` or `<is>` child (an
// inline string's text the `<t>` children of `<is>` and of its runs `<r>`, phonetic runs left
// out), and a value's text its own character data. Elements anywhere else are no part of the
// rows, whatever their names (the workbook loader keeps them as they were). Both readers parse
// the whole part in one pass, so that a fault is the first in document order for both. A part
// that is no worksheet, has no sheetData or more than one, declares an encoding other than
// UTF-8 or holds a document type declaration is refused, as the other parts of a package are.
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
#include <utility>
#include <vector>

#include "common/cell_value.h"
#include "xlsx/rows/cell_kinds.h"
#include "xlsx/xml/expat_parser.h"

namespace xlsx::detail {

/// What an element of a worksheet part is to the readers of its rows, by where it stands.
enum class SheetPlace : std::uint8_t {
    outside,      ///< the root, and every element not inside sheetData
    sheet_data,   ///< the sheetData whose rows are read
    row,          ///< a child of sheetData named row (or of a row: a fault)
    cell,         ///< a child of a row named c (or of sheetData: a fault)
    value,        ///< a cell's `<v>`
    formula,      ///< a cell's `<f>`
    inline_text,  ///< a cell's `<is>`
    run,          ///< a rich-text run `<r>` of an `<is>`
    text,         ///< a `<t>` of an `<is>` or of its run
    other,        ///< any other element inside sheetData: no part of the rows
};

struct StoredValue {
    ValueKind kind = ValueKind::none;
    /// A number's text or an error code without the blanks around it; a text or date as stored
    /// (a shared string as the table holds it); "1" or "0" for a boolean.
    std::string_view text;
    const std::string* shared = nullptr;  ///< the shared string that `text` shows, if any
    /// A number whose text from_chars reads whole: `number` is the double it reads.
    bool has_number = false;
    double number = 0;
};

/// Follows the rows and cells of one `<sheetData>` as a reader meets their elements, checks where
/// they stand and decodes their values. Every fault is a FormatError whose message begins with
/// the place that names the sheet ("{file}: sheet '{name}' ({part})") and names the row or cell.
class SheetCursor {
public:
    /// Namespace prefixes declared by open elements, each with the depth of its element.
    using Prefixes = std::vector<std::pair<std::string, std::size_t>>;

    SheetCursor(std::string place, const std::vector<std::string>& shared_strings);

    /// The XML declaration names `encoding` (nullptr: none); fails unless it is UTF-8.
    void declared_encoding(const char* encoding) const;
    /// A document type declaration starts at byte `offset` of the part: fails.
    [[noreturn]] void document_type(std::uint64_t offset) const;

    /// An element opens, named `qualified` (with its prefix, if any) with expat's `attributes`,
    /// its start tag where `parser` stands (asked only for a failure: expat counts the offset
    /// for each call, and this runs for every element of a sheet): its place. Fails for a root that
    /// is no worksheet and for a second sheetData; and, as a reader that knows namespaces does, for
    /// a name with a colon that is no qualified name, for an element or attribute whose prefix is
    /// bound to no namespace, or a declaration that unbinds one. Elements are placed by their local
    /// names. The reader opens rows and cells itself.
    SheetPlace open_element(const char* qualified, const char* const* attributes,
                            const ExpatParser& parser);
    /// The element opened last closes.
    void close_element() noexcept;
    /// The place of the element opened last and not closed (outside before the root).
    SheetPlace place() const noexcept {
        return places_.empty() ? SheetPlace::outside : places_.back();
    }
    /// How many elements are open.
    std::size_t depth() const noexcept { return places_.size(); }
    /// The document ended: fails when it held no sheetData.
    void end_document() const;
    /// The relationship ids that the `<tablePart>` children of the worksheet's `<tableParts>`
    /// name (r:id), in document order; "" for one without an id. Complete once the document has
    /// ended.
    const std::vector<std::string>& table_part_ids() const noexcept { return table_part_ids_; }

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
    /// The index that a shared-string cell opened last stores, checked against the `count` items
    /// of its table; throws as decode() does.
    std::size_t shared_index(std::string_view stored, std::size_t count) const;

    /// The rows from here on are a segment of their own, cut out of the middle of a sheet: they
    /// are numbered without regard to the rows before, and the first must carry its number.
    void begin_segment() noexcept;
    /// The prefixes that the open elements declare.
    const Prefixes& prefixes() const noexcept { return prefixes_; }
    /// Before the first element: a segment's rows take the prefixes that the worksheet and
    /// sheetData around them declare (`prefixes()` of the parser that read them), as the
    /// segment's stand-ins for those two elements open at the same depths.
    void declare_outer_prefixes(Prefixes prefixes) { prefixes_ = std::move(prefixes); }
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
    void check_names(const char* qualified, const char* const* attributes,
                     const ExpatParser& parser);
    void note_table_part(const char* const* attributes);

    std::vector<SheetPlace> places_;  ///< of the open elements, the root first
    Prefixes prefixes_;
    bool sheet_data_ = false;         ///< the sheetData has opened
    bool nested_sheet_data_ = false;  ///< a sheetData stood below the root's children
    bool in_table_parts_ = false;     ///< the child of the root opened last is tableParts
    std::vector<std::string> table_part_ids_;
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
