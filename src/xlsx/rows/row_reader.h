// Streams one worksheet of a workbook row by row with expat, without building a DOM: the way to
// read a sheet of a million rows.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "xlsx/package/package_map.h"
#include "xlsx/rows/cell_kinds.h"
#include "xlsx/zip/zip_reader.h"

namespace xlsx {

/// One non-empty cell as the stream sees it. `text` is the resolved string for text cells (dates
/// as their stored text), the stored number text for numbers, checked to be a decimal number
/// ("12", "12.5", "1E-3"), "0"/"1" for booleans, the error code for errors. Views are valid only
/// during the callback.
struct StreamCell {
    std::uint32_t column = 0;
    ValueKind kind = ValueKind::text;
    std::string_view text;
    /// The text is an item of the shared-string table (t="s"), not stored in the cell itself.
    bool shared_string = false;
    /// A number cell whose text the reader has already read as a double: `number` is it.
    bool has_number = false;
    double number = 0;
};

/// Called once per row that holds at least one cell, in sheet order, with its cells in column
/// order. Rows without cells are not reported. The callback runs on the calling thread while
/// the sheet is inflated and parsed ahead of it on others; an exception it throws stops the
/// reading and passes on.
using RowCallback = std::function<void(std::uint32_t row, std::span<const StreamCell> cells)>;

/// Called once before the first row with the size in bytes of the sheet's XML as the package
/// declares it: a hint for reserving memory, which a damaged package may get wrong.
using SizeHint = std::function<void(std::uint64_t xml_bytes)>;

namespace detail {
struct SheetPartXml;
struct SegmentTuning;
}  // namespace detail

/// A workbook opened to read its worksheets row by row: the package is opened and its map read
/// once, and its shared strings parsed once, when the first sheet is read, for every sheet read
/// after (a part that cannot be read fails the reading of each sheet alike).
class WorkbookRows {
public:
    /// Opens the package and reads its map. Throws NotZipError, IoError or FormatError.
    explicit WorkbookRows(const std::filesystem::path& path);
    ~WorkbookRows();
    WorkbookRows(const WorkbookRows&) = delete;
    WorkbookRows& operator=(const WorkbookRows&) = delete;

    const ZipReader& zip() const noexcept { return zip_; }
    const PackageMap& map() const noexcept { return map_; }

    /// Reads the worksheet named `sheet_name` (exact name), its rows placed and decoded as every
    /// sheet reader does (xlsx/rows/sheet_cursor.h). Throws NotZipError (also
    /// DamagedPartError) or FormatError (no such sheet, malformed XML, a bad reference or value,
    /// rows out of order). Returns the relationship ids that the sheet's `<tableParts>` names,
    /// in order, for sheet_table_parts (xlsx/package/sheet_tables.h).
    std::vector<std::string> read(std::string_view sheet_name, const RowCallback& on_row,
                                  const SizeHint& on_size = {}) const;
    /// read() with the segments tuned (tests use small ones).
    std::vector<std::string> read_tuned(std::string_view sheet_name, const RowCallback& on_row,
                                        const SizeHint& on_size,
                                        const detail::SegmentTuning& tuning) const;

private:
    const std::vector<std::string>& shared_strings() const;

    ZipReader zip_;
    PackageMap map_;
    /// The sheets of `map_` by name, so that reading each of thousands of sheets finds its own
    /// without a scan.
    std::unordered_map<std::string_view, const SheetEntry*> sheet_by_name_;
    std::string file_;
    mutable bool shared_read_ = false;
    mutable std::vector<std::string> shared_;
    mutable std::exception_ptr shared_failure_;
};

/// Reads the worksheet named `sheet_name` (exact name) of the workbook at `path`, as
/// WorkbookRows::read does. Throws NotZipError (also DamagedPartError), IoError or FormatError.
void read_sheet_rows(const std::filesystem::path& path, std::string_view sheet_name,
                     const RowCallback& on_row, const SizeHint& on_size = {});

namespace detail {

/// Reads every row of a sheet part as read_sheet_rows does, its failures naming `place`: in
/// segments from `tuning.split_from_bytes` declared bytes on, and with one parser otherwise or
/// from where the segments could not be used. Returns what WorkbookRows::read returns.
std::vector<std::string> read_part_rows(const SheetPartXml& xml, const std::string& place,
                                        const std::vector<std::string>& shared,
                                        const RowCallback& on_row, const SegmentTuning& tuning);

/// read_sheet_rows with the segments tuned (tests use small ones); returns what
/// WorkbookRows::read returns.
std::vector<std::string> read_sheet_rows_tuned(const std::filesystem::path& path,
                                               std::string_view sheet_name,
                                               const RowCallback& on_row, const SizeHint& on_size,
                                               const SegmentTuning& tuning);

}  // namespace detail

}  // namespace xlsx
