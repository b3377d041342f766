// Owner of a libxlsxwriter workbook while the generator fills it, and checked cell writes.
#pragma once

#include <xlsxwriter.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>

namespace bench {

/// A cell value as the generator writes it: empty, text or number.
using Cell = std::variant<std::monostate, std::string, double>;

/// A workbook being written to `path`; the file appears on close().
class XlsxBook {
public:
    /// `constant_memory`: rows go to a temporary file as they are finished (text cells are then
    /// written as inline strings, the library's only form in that mode).
    XlsxBook(const std::filesystem::path& path, bool constant_memory);
    XlsxBook(const XlsxBook&) = delete;
    XlsxBook& operator=(const XlsxBook&) = delete;
    ~XlsxBook();

    lxw_workbook* get() const noexcept { return workbook_; }

    /// Adds a sheet at the end; throws naming the sheet.
    lxw_worksheet* add_sheet(const std::string& name);

    /// Writes the file and frees the workbook; throws naming the file.
    void close();

private:
    lxw_workbook* workbook_ = nullptr;
    std::filesystem::path path_;
};

/// Writes one cell (an empty value writes nothing); throws naming the cell on failure.
void write_cell(lxw_worksheet* sheet, std::int64_t row, int col, const Cell& value,
                lxw_format* format = nullptr);

/// Throws a runtime_error "{what}: {library message}" when `error` is not LXW_NO_ERROR.
void check(lxw_error error, const std::string& what);

}  // namespace bench
