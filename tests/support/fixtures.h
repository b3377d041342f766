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
    std::string text;   ///< without '='
    double cached = 0;  ///< cached numeric result
};

/// A cell to write: nothing, text, number (libxlsxwriter stores every number as a double, so
/// 12 is stored as "12" and 12.5 as "12.5"), boolean or formula. libxlsxwriter writes nothing
/// for an empty text without a format; a test that needs an empty text cell writes XML itself.
using Cell = std::variant<std::monostate, std::string, double, bool, Formula>;
using Row = std::vector<Cell>;

struct SheetSpec {
    std::string name;
    std::vector<Row> rows;              ///< rows[0] is sheet row 1
    std::string table_name;             ///< non-empty: an Excel table from the header row down
    std::size_t header_row = 0;         ///< index into rows of the header row (bold, table header)
    bool styled_header = true;          ///< bold header cells (a style index on every header cell)
    std::vector<double> column_widths;  ///< optional widths of columns A, B, ...
    bool merge_first_row = false;       ///< merge the first row's first three cells (a title row)
    /// The table ends in a totals row below the last row: "Total" in its first column and a
    /// count of its second column (SUBTOTAL(103,...)), as libxlsxwriter writes them.
    bool totals_row = false;
};

struct WorkbookSpec {
    std::vector<SheetSpec> sheets;
    bool defined_names = false;    ///< a global name on the first sheet, a sheet-scoped one
                                   ///< on the last
    bool constant_memory = false;  ///< libxlsxwriter's constant-memory mode (inline strings;
                                   ///< libxlsxwriter refuses tables in this mode)
};

/// Writes the workbook; throws std::runtime_error on a libxlsxwriter failure.
void write_workbook(const std::filesystem::path& path, const WorkbookSpec& spec);

/// A SAF object sheet: `rows` (headers first) inside the table tbl{name}, columns 16 wide.
SheetSpec object_sheet(const std::string& name, std::vector<Row> rows);
/// "{prefix}{number}": "M3".
std::string numbered(const std::string& prefix, std::int64_t number);
/// Header rows of the member sheet (13 columns, "Name" to "Layer") and of a combination sheet
/// with `terms` load case terms ("Load Case name t", "Load Factor t", "Multiplier t").
Row curve_member_header();
Row combination_header(int terms);
/// The sheets that saf_workbook writes whatever the model: one steel (its G modulus a formula),
/// one W12X26 section of it, and the load groups LG1 (Permanent) and LG2 (Variable).
SheetSpec material_sheet();
SheetSpec cross_section_sheet();
SheetSpec load_group_sheet();

/// A typical SAF model as RISA-3D exports it, each object sheet inside a table tbl{SheetName},
/// in this order: StructuralMaterial (with a formula), StructuralCrossSection,
/// StructuralPointConnection (nodes N1..N{n+1}), StructuralCurveMember (members M1..M{n} from
/// N{i} to N{i+1}, LCS "Y by vector", "Length [m]" = member_length), StructuralLoadGroup (LG1
/// Permanent, LG2 Variable), StructuralLoadCase (LC1..LC{c}; LC1 in LG1, the others in LG2),
/// StructuralLoadCombination (LComb1..LComb{k}, terms as combination_terms gives them) and
/// StructuralCurveAction. Defined names, column widths and bold headers included.
struct SafModel {
    int members = 4;
    int load_cases = 2;
    int combinations = 3;
    double member_length = 4.0;
};
WorkbookSpec saf_workbook(const SafModel& model = {});

/// One term of a combination row: load case name, factor, multiplier (0: cell left empty).
struct CombinationTerm {
    std::string load_case;
    double factor = 1;
    double multiplier = 0;
};
/// Terms of combination `number` (1-based) in saf_workbook: LC1 × 1.2, then, with two or more
/// load cases, LC{2 + (number − 1) mod (load_cases − 1)} × 1.6 with multiplier 0.5 on even numbers.
std::vector<CombinationTerm> combination_terms(const SafModel& model, int number);

/// A member forces export: sheet "Sections" with a merged title row, headers in row 2 "LC",
/// "Member Label", "Sec", "Axial[{force_unit}]", "y Shear[..]", "z Shear[..]",
/// "Torque[{moment_unit}]", "y-y Moment[..]", "z-z Moment[..]", then one block per combination
/// and member (combinations 1..k outermost, members M1..Mn, sections 1..s) whose combination
/// number and member label stand only on its first row; flagged numbers as text "{n}*".
struct ForcesModel {
    int members = 4;
    int combinations = 3;
    int sections = 5;
    std::vector<std::int64_t> flagged;  ///< combination numbers written as "{n}*"
    std::string force_unit = "k";
    std::string moment_unit = "k-in";
};
WorkbookSpec forces_workbook(const ForcesModel& model = {});
/// The sheet "Sections" of such an export before its first section: the merged title row and
/// the headers with the units given.
SheetSpec forces_sheet_head(const std::string& force_unit, const std::string& moment_unit);

/// The tower model of the end-to-end tests: six members of 3.5 m, three load cases, four
/// combinations of which the third carries RISA-3D's flag, five sections per member, kip and
/// kip-in. (The bundled example pair is the frame of example_frame.h.)
SafModel tower_saf_model();
ForcesModel tower_forces_model();

/// The six raw forces of the forces sheet, in its column order.
enum class Force { axial, y_shear, z_shear, torque, yy_moment, zz_moment };
/// The raw value that forces_workbook writes for combination `lc`, member M{member}, section
/// `sec` (multiples of 1/8, so exactly representable; signs vary).
double section_force(std::int64_t lc, int member, std::int64_t sec, Force force);

}  // namespace fixtures
