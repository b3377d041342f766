#include "saf_workbooks.h"

#include <algorithm>

#include "common/cell_forms.h"

namespace saftest {

fixtures::SheetSpec sheet(std::string name, std::vector<fixtures::Row> rows, std::string table_name,
                          std::size_t header_row) {
    fixtures::SheetSpec spec;
    spec.name = std::move(name);
    spec.rows = std::move(rows);
    spec.table_name = std::move(table_name);
    spec.header_row = header_row;
    return spec;
}

xlsx::Workbook load_sheets(const testsupport::TempDir& dir,
                           const std::vector<fixtures::SheetSpec>& sheets) {
    const std::filesystem::path path = dir.file("input.xlsx");
    fixtures::WorkbookSpec spec;
    spec.sheets = sheets;
    fixtures::write_workbook(path, spec);
    return xlsx::Workbook::load(path);
}

std::filesystem::path save(const xlsx::Workbook& wb, const testsupport::TempDir& dir,
                           const std::string& name) {
    const std::filesystem::path path = dir.file(name);
    wb.save(path);
    return path;
}

std::vector<std::vector<std::string>> sheet_texts(const xlsx::Worksheet& sheet) {
    const xlsx::Extent extent = sheet.extent();
    std::vector<std::vector<std::string>> rows;
    for (std::uint32_t row = 1; row <= extent.last_row; ++row) {
        std::vector<std::string>& texts = rows.emplace_back();
        for (std::uint32_t column = 1; column <= extent.last_column; ++column) {
            texts.push_back(corvenna::text_form(sheet.value(row, column)));
        }
    }
    return rows;
}

forces::MemberForceTable force_table(const std::vector<ForceSpec>& rows) {
    forces::MemberForceTable table;
    for (const ForceSpec& spec : rows) {
        auto label = std::find(table.member_labels.begin(), table.member_labels.end(), spec.member);
        if (label == table.member_labels.end()) {
            label = table.member_labels.insert(label, spec.member);
        }
        forces::ForceRow row;
        row.member = static_cast<std::uint32_t>(label - table.member_labels.begin());
        row.LC = spec.lc;
        row.Sec = spec.sec;
        row.N_kN = spec.n;
        row.Vy_kN = spec.n + 1;
        row.Vz_kN = spec.n + 2;
        row.Mx_kNm = spec.n + 3;
        row.My_kNm = spec.n + 4;
        row.Mz_kNm = spec.n + 5;
        table.rows.push_back(row);
    }
    return table;
}

}  // namespace saftest
