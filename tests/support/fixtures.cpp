#include "support/fixtures.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <memory>
#include <random>
#include <stdexcept>

namespace fixtures {

namespace {

// A fixed creation time makes libxlsxwriter's output byte-for-byte reproducible (2024-03-01).
constexpr std::time_t CREATED = 1709251200;
constexpr std::size_t MERGED_TITLE_COLUMNS = 3;

struct WorkbookDeleter {
    void operator()(lxw_workbook* workbook) const noexcept { lxw_workbook_free(workbook); }
};
using WorkbookOwner = std::unique_ptr<lxw_workbook, WorkbookDeleter>;

void check(lxw_error error, const std::string& what) {
    if (error != LXW_NO_ERROR) {
        throw std::runtime_error("libxlsxwriter: " + what + ": " + lxw_strerror(error));
    }
}

std::string number_text(double value) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return {buffer, end};
}

// The name a table column takes: Excel requires it to equal the header cell's text.
std::string header_text(const Cell& cell, std::size_t column) {
    if (const auto* text = std::get_if<std::string>(&cell); text && !text->empty()) return *text;
    if (const auto* number = std::get_if<double>(&cell)) return number_text(*number);
    return "Column" + std::to_string(column + 1);
}

struct Formats {
    lxw_format* header = nullptr;
    lxw_format* title = nullptr;
};

// Cells are written after the table is added: libxlsxwriter writes a table's header cells
// itself, and in constant-memory mode a row can no longer be written once a later one has been.
void add_table(lxw_worksheet* sheet, const SheetSpec& spec, const Formats& formats,
               std::vector<std::string>& names, std::vector<lxw_table_column>& columns,
               std::vector<lxw_table_column*>& column_pointers) {
    const Row& header = spec.rows.at(spec.header_row);
    for (std::size_t c = 0; c < header.size(); ++c) names.push_back(header_text(header[c], c));
    columns.resize(header.size());
    for (std::size_t c = 0; c < header.size(); ++c) {
        columns[c].header = names[c].data();
        columns[c].header_format = spec.styled_header ? formats.header : nullptr;
        column_pointers.push_back(&columns[c]);
    }
    column_pointers.push_back(nullptr);
    if (spec.totals_row) {
        static char total[] = "Total";
        columns.front().total_string = total;
        if (columns.size() > 1) columns[1].total_function = LXW_TABLE_FUNCTION_COUNT;
    }

    lxw_table_options options{};
    options.total_row = spec.totals_row ? LXW_TRUE : LXW_FALSE;
    std::string name = spec.table_name;
    options.name = name.data();
    options.style_type = LXW_TABLE_STYLE_TYPE_MEDIUM;
    options.style_type_number = 2;
    options.columns = column_pointers.data();
    // Excel rejects a table without a data row; an empty sheet's table spans one empty row.
    const auto last_row =
        std::max(spec.rows.size() - 1, spec.header_row + 1) + (spec.totals_row ? 1 : 0);
    check(worksheet_add_table(sheet, static_cast<lxw_row_t>(spec.header_row), 0,
                              static_cast<lxw_row_t>(last_row),
                              static_cast<lxw_col_t>(header.size() - 1), &options),
          "table " + spec.table_name + " on " + spec.name);
}

void write_cell(lxw_worksheet* sheet, lxw_row_t row, lxw_col_t column, const Cell& cell,
                lxw_format* format) {
    const std::string where = "cell " + std::to_string(row + 1) + "/" + std::to_string(column + 1);
    if (const auto* text = std::get_if<std::string>(&cell)) {
        check(worksheet_write_string(sheet, row, column, text->c_str(), format), where);
    } else if (const auto* number = std::get_if<double>(&cell)) {
        check(worksheet_write_number(sheet, row, column, *number, format), where);
    } else if (const auto* flag = std::get_if<bool>(&cell)) {
        check(worksheet_write_boolean(sheet, row, column, *flag ? 1 : 0, format), where);
    } else if (const auto* formula = std::get_if<Formula>(&cell)) {
        const std::string text = "=" + formula->text;
        check(
            worksheet_write_formula_num(sheet, row, column, text.c_str(), format, formula->cached),
            where);
    } else if (format != nullptr) {
        check(worksheet_write_blank(sheet, row, column, format), where);
    }
}

void write_sheet(lxw_workbook* workbook, const SheetSpec& spec, const Formats& formats) {
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, spec.name.c_str());
    if (sheet == nullptr)
        throw std::runtime_error("libxlsxwriter refused the sheet name " + spec.name);
    for (std::size_t c = 0; c < spec.column_widths.size(); ++c) {
        check(worksheet_set_column(sheet, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                   spec.column_widths[c], nullptr),
              "column width on " + spec.name);
    }

    std::vector<std::string> names;
    std::vector<lxw_table_column> columns;
    std::vector<lxw_table_column*> column_pointers;
    if (!spec.table_name.empty()) add_table(sheet, spec, formats, names, columns, column_pointers);

    for (std::size_t r = 0; r < spec.rows.size(); ++r) {
        const Row& row = spec.rows[r];
        std::size_t first_column = 0;
        if (r == 0 && spec.merge_first_row) {
            const auto* title = row.empty() ? nullptr : std::get_if<std::string>(&row[0]);
            check(worksheet_merge_range(sheet, 0, 0, 0, MERGED_TITLE_COLUMNS - 1,
                                        title ? title->c_str() : "", formats.title),
                  "merged title of " + spec.name);
            first_column = MERGED_TITLE_COLUMNS;
        }
        lxw_format* format = r == spec.header_row && spec.styled_header ? formats.header : nullptr;
        for (std::size_t c = first_column; c < row.size(); ++c) {
            write_cell(sheet, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c), row[c], format);
        }
    }
}

// Names like those a user defines: a global range on the first sheet and a print-style range
// scoped to the last sheet, so that deleting a sheet before it shifts its localSheetId.
void define_names(lxw_workbook* workbook, const WorkbookSpec& spec) {
    const std::string first = "'" + spec.sheets.front().name + "'";
    const std::string last = "'" + spec.sheets.back().name + "'";
    check(workbook_define_name(workbook, "ModelRange", ("=" + first + "!$A$1:$B$3").c_str()),
          "defined name ModelRange");
    check(workbook_define_name(workbook, (last + "!LocalRange").c_str(),
                               ("=" + last + "!$A$1:$A$2").c_str()),
          "defined name LocalRange");
}

}  // namespace

SheetSpec object_sheet(const std::string& name, std::vector<Row> rows) {
    SheetSpec sheet;
    sheet.name = name;
    sheet.table_name = "tbl" + name;
    sheet.column_widths.assign(rows.front().size(), 16.0);
    sheet.rows = std::move(rows);
    return sheet;
}

std::string numbered(const std::string& prefix, std::int64_t number) {
    return prefix + std::to_string(number);
}

Row curve_member_header() {
    return {std::string("Name"),
            std::string("Type"),
            std::string("Cross section"),
            std::string("Arbitrary definition"),
            std::string("Nodes"),
            std::string("Begin node"),
            std::string("End node"),
            std::string("Length [m]"),
            std::string("LCS"),
            std::string("Coordinate X [m]"),
            std::string("Coordinate Y [m]"),
            std::string("Coordinate Z [m]"),
            std::string("Layer")};
}

Row combination_header(int terms) {
    Row header{std::string("Name"), std::string("Description"), std::string("Category"),
               std::string("Type")};
    for (int t = 1; t <= terms; ++t) {
        header.push_back("Load Case name " + std::to_string(t));
        header.push_back("Load Factor " + std::to_string(t));
        header.push_back("Multiplier " + std::to_string(t));
    }
    return header;
}

SheetSpec material_sheet() {
    // G modulus as a formula from E and the Poisson coefficient, with its cached result.
    const double g = 210000.0 / (2 * (1 + 0.3));
    return object_sheet("StructuralMaterial",
                        {{std::string("Name"), std::string("Type"), std::string("Quality"),
                          std::string("Unit mass [kg/m3]"), std::string("E modulus [MPa]"),
                          std::string("Poisson Coefficient"), std::string("G modulus [MPa]")},
                         {std::string("S355"), std::string("Steel"), std::string("S355"), 7850.0,
                          210000.0, 0.3, Formula{"E2/(2*(1+F2))", g}}});
}

SheetSpec cross_section_sheet() {
    return object_sheet(
        "StructuralCrossSection",
        {{std::string("Name"), std::string("Material"), std::string("Cross-section type"),
          std::string("Shape"), std::string("Profile"), std::string("Form code")},
         {std::string("CS1"), std::string("S355"), std::string("Catalogue"),
          std::string("I section"), std::string("W12X26"), 1.0}});
}

namespace {

SheetSpec point_connection_sheet(const SafModel& model) {
    std::vector<Row> rows{{std::string("Name"), std::string("Coordinate X [m]"),
                           std::string("Coordinate Y [m]"), std::string("Coordinate Z [m]")}};
    for (int i = 1; i <= model.members + 1; ++i) {
        rows.push_back({numbered("N", i), (i - 1) * model.member_length, 0.0, 0.0});
    }
    return object_sheet("StructuralPointConnection", std::move(rows));
}

SheetSpec curve_member_sheet(const SafModel& model) {
    std::vector<Row> rows{curve_member_header()};
    for (int i = 1; i <= model.members; ++i) {
        rows.push_back({numbered("M", i), std::string("Beam"), std::string("CS1"),
                        std::string("No"), numbered("N", i) + ";" + numbered("N", i + 1),
                        numbered("N", i), numbered("N", i + 1), model.member_length,
                        std::string("Y by vector"), 0.0, 1.0, 0.0, std::string("Layer 1")});
    }
    return object_sheet("StructuralCurveMember", std::move(rows));
}

}  // namespace

SheetSpec load_group_sheet() {
    return object_sheet("StructuralLoadGroup",
                        {{std::string("Name"), std::string("Load group type"),
                          std::string("Relation"), std::string("Load type")},
                         {std::string("LG1"), std::string("Permanent"), std::string("Standard"),
                          std::string("Self weight")},
                         {std::string("LG2"), std::string("Variable"), std::string("Exclusive"),
                          std::string("Domestic")}});
}

namespace {

SheetSpec load_case_sheet(const SafModel& model) {
    std::vector<Row> rows{{std::string("Name"), std::string("Description"),
                           std::string("Action type"), std::string("Load group"),
                           std::string("Load type"), std::string("Specification"),
                           std::string("Duration")}};
    for (int i = 1; i <= model.load_cases; ++i) {
        const bool permanent = i == 1;
        rows.push_back({numbered("LC", i),
                        permanent ? std::string("Dead load") : numbered("Live load ", i),
                        std::string(permanent ? "Permanent" : "Variable"),
                        std::string(permanent ? "LG1" : "LG2"),
                        std::string(permanent ? "Self weight" : "Static"), std::string("Standard"),
                        std::string(permanent ? "Long" : "Short")});
    }
    return object_sheet("StructuralLoadCase", std::move(rows));
}

SheetSpec combination_sheet(const SafModel& model) {
    const Row header = combination_header(6);
    std::vector<Row> rows{header};
    for (int k = 1; k <= model.combinations; ++k) {
        Row row{numbered("LComb", k), numbered("Strength ", k), std::string("ULS"),
                std::string("Linear add")};
        for (const auto& term : combination_terms(model, k)) {
            row.push_back(term.load_case);
            row.push_back(term.factor);
            row.push_back(term.multiplier == 0 ? Cell{} : Cell{term.multiplier});
        }
        row.resize(header.size());
        rows.push_back(std::move(row));
    }
    return object_sheet("StructuralLoadCombination", std::move(rows));
}

SheetSpec curve_action_sheet(const SafModel& model) {
    return object_sheet(
        "StructuralCurveAction",
        {{std::string("Name"), std::string("Type"), std::string("Member"), std::string("Load case"),
          std::string("Direction"), std::string("Value 1 [kN/m]")},
         {std::string("F1"), std::string("Force"), std::string("M1"),
          std::string(model.load_cases >= 2 ? "LC2" : "LC1"), std::string("Z"), -2.5}});
}

constexpr const char* FORCE_NAMES[] = {"Axial",  "y Shear",    "z Shear",
                                       "Torque", "y-y Moment", "z-z Moment"};

}  // namespace

void write_workbook(const std::filesystem::path& path, const WorkbookSpec& spec) {
#ifdef _WIN32
    // libxlsxwriter built with MinGW opens its file by a narrow name in the ANSI code page, which
    // cannot spell every name: it writes under a plain name in the temporary folder, and the
    // file then moves to `path`.
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path written =
        std::filesystem::temp_directory_path() /
        ("corvenna-fixture-" + std::to_string(std::random_device{}()) + "-" +
         std::to_string(counter++) + ".xlsx");
#else
    const std::filesystem::path& written = path;
#endif
    lxw_workbook_options options{};
    options.constant_memory = spec.constant_memory ? LXW_TRUE : LXW_FALSE;
    const std::string file = written.string();
    WorkbookOwner workbook(workbook_new_opt(file.c_str(), &options));
    if (!workbook) throw std::runtime_error("libxlsxwriter cannot create " + file);

    lxw_doc_properties properties{};
    properties.created = CREATED;
    check(workbook_set_properties(workbook.get(), &properties), "document properties");

    Formats formats{workbook_add_format(workbook.get()), workbook_add_format(workbook.get())};
    format_set_bold(formats.header);
    format_set_bold(formats.title);
    format_set_font_size(formats.title, 14);
    format_set_align(formats.title, LXW_ALIGN_CENTER);

    for (const auto& sheet : spec.sheets) write_sheet(workbook.get(), sheet, formats);
    if (spec.defined_names && !spec.sheets.empty()) define_names(workbook.get(), spec);

    // workbook_close frees the workbook whatever it returns.
    const lxw_error closed = workbook_close(workbook.release());
    check(closed, "writing " + file);
#ifdef _WIN32
    std::filesystem::rename(written, path);
#endif
}

std::vector<CombinationTerm> combination_terms(const SafModel& model, int number) {
    std::vector<CombinationTerm> terms{{"LC1", 1.2, 0}};
    if (model.load_cases >= 2) {
        const int other = 2 + (number - 1) % (model.load_cases - 1);
        terms.push_back({numbered("LC", other), 1.6, number % 2 == 0 ? 0.5 : 0});
    }
    return terms;
}

WorkbookSpec saf_workbook(const SafModel& model) {
    WorkbookSpec spec;
    spec.defined_names = true;
    spec.sheets = {
        material_sheet(),          cross_section_sheet(),    point_connection_sheet(model),
        curve_member_sheet(model), load_group_sheet(),       load_case_sheet(model),
        combination_sheet(model),  curve_action_sheet(model)};
    return spec;
}

SafModel tower_saf_model() {
    return {.members = 6, .load_cases = 3, .combinations = 4, .member_length = 3.5};
}

ForcesModel tower_forces_model() {
    return {.members = 6,
            .combinations = 4,
            .sections = 5,
            .flagged = {3},
            .force_unit = "k",
            .moment_unit = "k-in"};
}

double section_force(std::int64_t lc, int member, std::int64_t sec, Force force) {
    const auto component = static_cast<int>(force);
    const double magnitude = static_cast<double>(lc) * 10.25 + member * 1.5 +
                             static_cast<double>(sec) * 0.125 + component * 100;
    return (lc + member + sec + component) % 2 == 0 ? magnitude : -magnitude;
}

SheetSpec forces_sheet_head(const std::string& force_unit, const std::string& moment_unit) {
    SheetSpec sheet;
    sheet.name = "Sections";
    sheet.header_row = 1;
    sheet.merge_first_row = true;
    sheet.column_widths = {8, 14, 6, 12, 12, 12, 14, 16, 16};
    sheet.rows.push_back({std::string("Member Section Forces")});
    Row header{std::string("LC"), std::string("Member Label"), std::string("Sec")};
    for (int f = 0; f < 6; ++f) {
        const auto& unit = f < 3 ? force_unit : moment_unit;
        header.push_back(std::string(FORCE_NAMES[f]) + "[" + unit + "]");
    }
    sheet.rows.push_back(std::move(header));
    return sheet;
}

WorkbookSpec forces_workbook(const ForcesModel& model) {
    SheetSpec sheet = forces_sheet_head(model.force_unit, model.moment_unit);

    for (std::int64_t lc = 1; lc <= model.combinations; ++lc) {
        const bool flagged =
            std::find(model.flagged.begin(), model.flagged.end(), lc) != model.flagged.end();
        const Cell lc_cell =
            flagged ? Cell{std::to_string(lc) + "*"} : Cell{static_cast<double>(lc)};
        for (int m = 1; m <= model.members; ++m) {
            for (std::int64_t sec = 1; sec <= model.sections; ++sec) {
                // A member's first row names its combination and member; the rows below it
                // leave both empty. Cells are made in place: moving variant temporaries into
                // the row draws a false -Wmaybe-uninitialized from g++ 12 at -O3.
                Row row(2);
                row.reserve(9);
                if (sec == 1) {
                    row[0] = lc_cell;
                    row[1] = numbered("M", m);
                }
                row.emplace_back(static_cast<double>(sec));
                for (int f = 0; f < 6; ++f)
                    row.emplace_back(section_force(lc, m, sec, static_cast<Force>(f)));
                sheet.rows.push_back(std::move(row));
            }
        }
    }
    return WorkbookSpec{{std::move(sheet)}, false, false};
}

}  // namespace fixtures
