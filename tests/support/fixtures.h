// Builds input workbooks with libxlsxwriter, the way another program writes them: shared
// strings, styles, tables. Our reader is never tested only against our own writer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

namespace fixtures {

struct Formula {
    std::string text;    ///< without '='
    double cached = 0;   ///< cached numeric result
};

/// A cell to write: nothing, text, number (libxlsxwriter stores every number as a double, so
/// 12 is stored as "12" and 12.5 as "12.5"), boolean or formula.
using Cell = std::variant<std::monostate, std::string, double, bool, Formula>;
using Row = std::vector<Cell>;

struct SheetSpec {
    std::string name;
    std::vector<Row> rows;           ///< rows[0] is sheet row 1
    std::string table_name;          ///< non-empty: an Excel table over rows (header = rows[0])
    bool styled_header = true;       ///< bold header cells (a style index on every header cell)
    std::vector<double> column_widths;  ///< optional widths of columns A, B, ...
    bool merge_first_row = false;    ///< merge the first row's first three cells (a title row)
};

struct WorkbookSpec {
    std::vector<SheetSpec> sheets;
    bool defined_names = false;      ///< add a global and a sheet-scoped defined name
    bool constant_memory = false;    ///< libxlsxwriter's constant-memory mode (inline strings)
};

/// Writes the workbook; throws std::runtime_error on a libxlsxwriter failure.
void write_workbook(const std::filesystem::path& path, const WorkbookSpec& spec);

/// A typical SAF model as RISA-3D exports it: StructuralCurveMember (members M1..M{n}, LCS
/// "Y by vector", lengths), StructuralLoadCase, StructuralLoadCombination (LComb1..LComb{k}),
/// StructuralLoadGroup and a few other object sheets, each inside a table tbl{SheetName}.
struct SafModel {
    int members = 4;
    int load_cases = 2;
    int combinations = 3;
    double member_length = 4.0;
};
WorkbookSpec saf_workbook(const SafModel& model = {});

/// A member forces export: sheet "Sections" with a title row, headers in row 2 (units in
/// brackets, kip and kip-in by default), combination and member labels only on the first row
/// of each block. Combinations 1..k, members M1..Mn, sections 1..s.
struct ForcesModel {
    int members = 4;
    int combinations = 3;
    int sections = 5;
    std::vector<std::int64_t> flagged;  ///< combination numbers written as "{n}*"
    std::string force_unit = "k";
    std::string moment_unit = "k-in";
};
WorkbookSpec forces_workbook(const ForcesModel& model = {});

}  // namespace fixtures
