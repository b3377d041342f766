// An xlsx workbook held in memory: sheets in order, their cells and Excel tables, and a
// lossless, atomic save. Parts the conversion does not edit go back byte for byte.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/callbacks.h"
#include "common/cell_value.h"
#include "xlsx/zip_archive.h"

namespace xlsx {

class Workbook;
struct WorkbookImpl;
struct WorksheetImpl;
struct TableImpl;
class SharedStringNumbering;

/// Last row and column that hold a value (0, 0 for a sheet without values). Cells that carry
/// only formatting, or an empty value, do not count.
struct Extent {
    std::uint32_t last_row = 0;
    std::uint32_t last_column = 0;
    bool operator==(const Extent&) const = default;
};

/// A header cell of row 1: its 1-based column and its value.
struct HeaderCell {
    std::uint32_t column = 0;
    corvenna::CellValue value;
};

/// Style of a table the program creates.
struct TableStyle {
    std::string name = "TableStyleMedium2";
    bool show_first_column = false;
    bool show_last_column = false;
    bool show_row_stripes = true;
    bool show_column_stripes = false;
};

/// An Excel table (ListObject) of a worksheet.
class Table {
public:
    const std::string& name() const;
    const std::string& display_name() const;
    /// Range text such as "A1:O321"; empty for a table whose part gives none.
    const std::string& ref() const;
    /// Sets the range; the auto-filter follows it, and columns gained are added to tableColumns
    /// named after their header texts (unique within the table). Throws FormatError on a bad ref.
    void set_ref(const std::string& ref);

private:
    friend class Worksheet;
    friend class Workbook;
    friend struct WorkbookImpl;
    explicit Table(std::unique_ptr<TableImpl> impl);
    std::unique_ptr<TableImpl> impl_;

public:
    ~Table();
    Table(Table&&) noexcept;
    Table& operator=(Table&&) noexcept;
};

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

/// Options of Workbook::save.
struct SaveOptions {
    Compression compression = Compression::deflate;
    /// With a numbering, every text cell of every worksheet is written as a reference to an item
    /// of the package's shared-string part, which the save writes last and registers in the
    /// content types and the workbook's relationships. Without one, text cells are inline
    /// strings and the package has no shared-string part.
    SharedStringNumbering* shared_strings = nullptr;
    /// Rows of the worksheets that the save writes anew, written so far of all such rows; called
    /// on the saving thread as the rows go into the package.
    corvenna::CountCallback progress = {};
};

/// A whole xlsx workbook.
class Workbook {
public:
    /// Loads every sheet, cell and table. Throws NotZipError, IoError or FormatError (also for a
    /// relationships part that cannot be read). A worksheet's cells and tables are read when the
    /// sheet is first asked for (a stale sheet that is only deleted is never read) or by
    /// read_worksheets(); a malformed worksheet part throws FormatError then.
    static Workbook load(const std::filesystem::path& path);

    /// Light open: the sheet names in workbook order, no cells loaded.
    /// Throws NotZipError, IoError or FormatError.
    static std::vector<std::string> read_sheet_names(const std::filesystem::path& path);

    Workbook(Workbook&&) noexcept;
    Workbook& operator=(Workbook&&) noexcept;
    ~Workbook();

    /// Sheet names in workbook order (worksheets and other sheet kinds).
    std::vector<std::string> sheet_names() const;
    bool has_sheet(std::string_view name) const;
    /// The name of the sheet whose name equals `name` without regard to case, as Excel tells
    /// sheet names apart; nothing when there is none.
    std::optional<std::string> sheet_name_ignoring_case(std::string_view name) const;

    /// The worksheet of that exact name, or nullptr (also for a chartsheet of that name).
    Worksheet* find_sheet(std::string_view name);
    /// The worksheet of that exact name; throws FormatError when absent.
    Worksheet& sheet(std::string_view name);

    /// Every worksheet in workbook order.
    std::vector<Worksheet*> worksheets();

    /// Reads now every worksheet not read yet but the one named `unread` (a sheet that is only
    /// to be deleted), so that a malformed worksheet or table part throws FormatError here
    /// rather than where the sheet is first used.
    void read_worksheets(std::string_view unread = {});

    /// Removes a sheet with its tables, relationships, content types and sheet-scoped names.
    void delete_sheet(std::string_view name);

    /// A cell format (an index for a cell's s attribute) that shows numbers in `format_code`
    /// ("0.000"), with the workbook's default font, fill and border. The styles part is created
    /// when the package has none. Throws FormatError when that part is malformed.
    std::uint32_t add_number_format(const std::string& format_code);
    /// Makes the sheet of that name the one the workbook opens on, its tab the only one
    /// selected. Throws FormatError when there is no such worksheet.
    void set_active_sheet(std::string_view name);

    /// Creates an empty worksheet of that name at the end of the workbook.
    Worksheet& create_sheet(const std::string& name);

    /// Writes the workbook to `path` in one pass: parts not edited are copied as read, the
    /// worksheets go together in plain character order of their part names where the first of
    /// them stood, and the package goes into a temporary file beside `path` that replaces it in
    /// one rename once complete. Until then `path` holds what it held before. Throws IoError
    /// (naming `path`) or FormatError, or what a numbering or progress callback throws.
    void save(const std::filesystem::path& path, const SaveOptions& options = {}) const;

private:
    Workbook();
    std::unique_ptr<WorkbookImpl> impl_;
};

}  // namespace xlsx
