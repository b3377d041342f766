// An xlsx workbook held in memory: sheets in order, their cells and Excel tables, and a
// lossless, atomic save. Parts the conversion does not edit go back byte for byte.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/callbacks.h"
#include "xlsx/worksheet.h"
#include "xlsx/zip/zip_writer.h"

namespace xlsx {

struct WorkbookImpl;
class SharedStringNumbering;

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
    /// Whether the folders of the path that do not exist are made (and removed again when the
    /// save fails); without, such a path fails as the system refuses it.
    bool make_folders = false;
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
    /// them stood, into an io::SaveFile of `path` (io/save_file.h: `path` holds what it held before
    /// until the package is complete). Throws IoError (naming `path`) or FormatError, or what a
    /// numbering or progress callback throws.
    void save(const std::filesystem::path& path, const SaveOptions& options = {}) const;

private:
    Workbook();
    std::unique_ptr<WorkbookImpl> impl_;
};

}  // namespace xlsx
