#include "xlsx_book.h"

#include <stdexcept>

namespace bench {

void check(lxw_error error, const std::string& what) {
    if (error != LXW_NO_ERROR) throw std::runtime_error(what + ": " + lxw_strerror(error));
}

XlsxBook::XlsxBook(const std::filesystem::path& path, bool constant_memory) : path_(path) {
    lxw_workbook_options options{};
    options.constant_memory = constant_memory ? LXW_TRUE : LXW_FALSE;
    const std::string name = path.string();
    workbook_ = workbook_new_opt(name.c_str(), &options);
    if (workbook_ == nullptr) throw std::runtime_error("Cannot start workbook " + name);
}

XlsxBook::~XlsxBook() {
    if (workbook_ != nullptr) lxw_workbook_free(workbook_);
}

lxw_worksheet* XlsxBook::add_sheet(const std::string& name) {
    lxw_worksheet* sheet = workbook_add_worksheet(workbook_, name.c_str());
    if (sheet == nullptr) throw std::runtime_error("Cannot add sheet " + name);
    return sheet;
}

void XlsxBook::close() {
    // workbook_close frees the workbook whatever its outcome.
    lxw_workbook* workbook = workbook_;
    workbook_ = nullptr;
    check(workbook_close(workbook), "Cannot write " + path_.string());
}

void write_cell(lxw_worksheet* sheet, std::int64_t row, int col, const Cell& value,
                lxw_format* format) {
    const auto r = static_cast<lxw_row_t>(row);
    const auto c = static_cast<lxw_col_t>(col);
    lxw_error error = LXW_NO_ERROR;
    if (const auto* text = std::get_if<std::string>(&value)) {
        error = worksheet_write_string(sheet, r, c, text->c_str(), format);
    } else if (const auto* number = std::get_if<double>(&value)) {
        error = worksheet_write_number(sheet, r, c, *number, format);
    }
    check(error,
          "Cannot write row " + std::to_string(row + 1) + ", column " + std::to_string(col + 1));
}

}  // namespace bench
