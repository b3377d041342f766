// An Excel table (ListObject) of a worksheet, as the workbook holds it.
#pragma once

#include <memory>
#include <string>

namespace xlsx {

struct TableImpl;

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
    /// Number of totals rows at the end of the range (totalsRowCount; 0 when it has none).
    std::uint32_t totals_row_count() const;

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

}  // namespace xlsx
