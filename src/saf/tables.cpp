#include "saf/tables.h"

#include <algorithm>
#include <string_view>

#include "xlsx/errors.h"
#include "xlsx/rows/cell_ref.h"

namespace saf {
namespace {

/// Whether a range text reads as a range of cells ("A1:C9", "$A$1:$C$9", or a single cell).
bool readable_range(std::string_view ref) {
    const std::size_t colon = ref.find(':');
    return xlsx::parse_cell_reference(ref.substr(0, colon)) &&
           (colon == std::string_view::npos || xlsx::parse_cell_reference(ref.substr(colon + 1)));
}

/// Whether a range text begins at cell A1 (also written $A$1).
bool starts_at_a1(std::string_view ref) {
    const auto position = xlsx::parse_cell_reference(ref.substr(0, ref.find(':')));
    return position && position->row == 1 && position->column == 1;
}

}  // namespace

std::string detail::ref_for_range(std::uint32_t last_column, std::uint32_t last_row) {
    return "A1:" + xlsx::column_letters(last_column) + std::to_string(last_row);
}

std::string table_ref_for_extent(const xlsx::Extent& extent) {
    return detail::ref_for_range(std::max<std::uint32_t>(extent.last_column, 1),
                                 std::max<std::uint32_t>(extent.last_row, 2));
}

void ensure_table(xlsx::Worksheet& sheet, const std::string& table_name) {
    sheet.add_table(table_name, table_ref_for_extent(sheet.extent()), xlsx::TableStyle{});
}

void append_data_row(xlsx::Worksheet& sheet, const std::vector<corvenna::CellValue>& values) {
    const std::vector<xlsx::Table*> tables = sheet.tables();
    const std::uint32_t last_row = sheet.extent().last_row;
    std::uint32_t totals = 0;
    if (tables.size() == 1 && starts_at_a1(tables.front()->ref())) {
        const std::string& ref = tables.front()->ref();
        const auto end = xlsx::parse_cell_reference(ref.substr(ref.find(':') + 1));
        // Totals rows count only where they are the sheet's last rows, below a header row.
        if (end && end->row == last_row && tables.front()->totals_row_count() < last_row)
            totals = tables.front()->totals_row_count();
    }
    if (totals == 0) {
        sheet.append_row(values);
        return;
    }
    const std::uint32_t row = last_row - totals + 1;
    sheet.shift_rows_down(row, 1);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!corvenna::is_empty(values[i]))
            sheet.set_value(row, static_cast<std::uint32_t>(i + 1), values[i]);
    }
    // The table grows with its rows at once, so that the next row finds its totals rows at the
    // foot of the sheet again.
    tables.front()->set_ref(table_ref_for_extent(sheet.extent()));
}

std::size_t resync_existing_tables(xlsx::Workbook& wb) {
    std::size_t handled = 0;
    for (xlsx::Worksheet* sheet : wb.worksheets()) {
        const std::vector<xlsx::Table*> tables = sheet->tables();
        // Stretching one of several tables over the whole extent would make them overlap, which
        // Excel refuses; such sheets, and tables placed away from A1, keep the ranges they had.
        const bool sheet_sized = tables.size() == 1 && starts_at_a1(tables.front()->ref());
        for (xlsx::Table* table : tables) {
            // A table whose range cannot be read (none, or no cell range) is skipped, uncounted.
            if (!readable_range(table->ref())) continue;
            if (sheet_sized) {
                const std::string ref = table_ref_for_extent(sheet->extent());
                if (table->ref() != ref) {
                    try {
                        table->set_ref(ref);
                    } catch (const xlsx::FormatError&) {
                        continue;  // a table that cannot take the range is skipped, not counted
                    }
                }
            }
            ++handled;
        }
    }
    return handled;
}

}  // namespace saf
