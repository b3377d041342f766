// Small SAF workbooks for the sheet-edit tests: written by libxlsxwriter, loaded through the
// workbook layer, and read back after a save.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "forces/member_force_table.h"
#include "support/fixtures.h"
#include "support/temp_dir.h"
#include "xlsx/workbook.h"

namespace saftest {

/// A sheet to write: rows from row 1, optionally inside a table whose header is rows[header_row].
fixtures::SheetSpec sheet(std::string name, std::vector<fixtures::Row> rows,
                          std::string table_name = {}, std::size_t header_row = 0);

/// Writes the sheets with libxlsxwriter into `dir` and loads the file in full.
xlsx::Workbook load_sheets(const testsupport::TempDir& dir,
                           const std::vector<fixtures::SheetSpec>& sheets);

/// Saves `wb` into `dir` under `name`, returning the path.
std::filesystem::path save(const xlsx::Workbook& wb, const testsupport::TempDir& dir,
                           const std::string& name = "saved.xlsx");

/// Text form of every cell of a sheet, rows 1 .. extent, columns 1 .. extent.
std::vector<std::vector<std::string>> sheet_texts(const xlsx::Worksheet& sheet);

/// One force row as the test writes it: member label, LC, Sec and the axial force.
struct ForceSpec {
    std::string member;
    std::int64_t lc = 0;
    std::int64_t sec = 0;
    double n = 0;
};

/// A member force table with those rows; the other five forces are N + 1 .. N + 5.
forces::MemberForceTable force_table(const std::vector<ForceSpec>& rows);

}  // namespace saftest
