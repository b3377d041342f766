// Whole conversions of inputs that hold what the conversion cannot use: force cells without a
// number, rows it drops, a run that places nothing, a table with a totals row. Each value stays
// what it always was; each case is checked in the result sheet, the summary, the JSON result and
// the window's dialogs.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "cli/result_json.h"
#include "e2e/e2e_run.h"
#include "pipeline/summary.h"
#include "support/package_edit.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

constexpr double KIP_TO_KN = 4.4482216;
constexpr double KIP_IN_TO_KNM = 0.112984829;

// The forces sheet of forces_workbook(): row 2 the headers, then one block of five sections per
// combination and member, its combination and member on its first row only: rows 3 to 7 are
// LC 1 of M1, rows 8 to 12 LC 1 of M2.
const char* const SECTIONS = "Sections";

using ForcesEdit = std::function<void(const fs::path&)>;

ForcesEdit cell(const std::string& ref, const std::string& xml) {
    return [=](const fs::path& xlsx) {
        testsupport::replace_cell(xlsx, testsupport::sheet_part(xlsx, SECTIONS), ref, xml);
    };
}

std::string inline_text(const std::string& ref, const std::string& text) {
    return R"(<c r=")" + ref + R"(" t="inlineStr"><is><t>)" + text + "</t></is></c>";
}

// The expected result rows with some taken out or changed.
using RowsEdit = std::function<void(std::vector<e2e::ResultRow>&)>;

// The result row of M1 under LComb1 at section `sec` (rows are sorted by member, combination,
// section) gets force `slot` (N, Vy, Vz, Mx, My, Mz) zero.
RowsEdit zero_force(std::size_t sec, std::size_t slot) {
    return [=](std::vector<e2e::ResultRow>& rows) { rows.at(sec - 1).forces.at(slot) = 0.0; };
}

// Every row of that member under that load case goes.
RowsEdit without(const std::string& member, const std::string& load_case) {
    return [=](std::vector<e2e::ResultRow>& rows) {
        std::erase_if(rows, [&](const e2e::ResultRow& row) {
            return row.member == member && row.load_case == load_case;
        });
    };
}

// The rows of M1 under LComb1 at these sections go.
RowsEdit without_sections(std::vector<double> positions) {
    return [=](std::vector<e2e::ResultRow>& rows) {
        std::erase_if(rows, [&](const e2e::ResultRow& row) {
            return row.member == "M1" && row.load_case == "LComb1" &&
                   std::find(positions.begin(), positions.end(), row.position) != positions.end();
        });
        // The index counts the rows written.
        double index = 0;
        for (e2e::ResultRow& row : rows) {
            if (row.member == "M1" && row.load_case == "LComb1") row.index = ++index;
        }
    };
}

struct Case {
    const char* name;
    std::vector<ForcesEdit> forces_edits;
    std::function<void(fixtures::WorkbookSpec&)> saf_edit;
    RowsEdit rows_edit;          ///< the result rows; all rows of the pair when empty
    Strings warning_lines;       ///< the summary's lines after the five counts
    Strings json_warning_kinds;  ///< of "warnings", in order
    Strings dialog_titles;
};

std::vector<Strings> dialog_titles(const pipeline::RunResult& result) {
    std::vector<Strings> titles(1);
    for (const auto& warning : pipeline::post_run_warnings(result))
        titles[0].push_back(warning.title);
    return titles;
}

const std::string NOT_NUMBERS =
    "  WARNING: 1 force cell(s) in the forces file hold no number "
    "and were taken as 0.";
const std::string EMPTY_HINT =
    "           An empty cell may be a formula saved without its result, as scripts save "
    "formulas; opening and saving the file in Excel stores the results.";

TEST(UnreadInput, EveryCellAndRowTheConversionCannotUseIsCountedAndShown) {
    const Case cases[] = {
        {"an error in a force cell",
         {cell("D3", R"(<c r="D3" t="e"><v>#DIV/0!</v></c>)")},
         {},
         zero_force(1, 0),
         {"", NOT_NUMBERS, "           First: D3 (Axial[k]) '#DIV/0!'"},
         {"non-number-forces"},
         {"Some forces were not numbers"}},
        {"a decimal comma",
         {cell("E4", inline_text("E4", "147,09"))},
         {},
         zero_force(2, 2),
         {"", NOT_NUMBERS, "           First: E4 (y Shear[k]) '147,09'"},
         {"non-number-forces"},
         {"Some forces were not numbers"}},
        {"a word",
         {cell("F5", inline_text("F5", "n/a"))},
         {},
         zero_force(3, 1),
         {"", NOT_NUMBERS, "           First: F5 (z Shear[k]) 'n/a'"},
         {"non-number-forces"},
         {"Some forces were not numbers"}},
        {"an empty cell",
         {cell("G6", "")},
         {},
         zero_force(4, 3),
         {"", NOT_NUMBERS, "           First: G6 (Torque[k-in]) empty", EMPTY_HINT},
         {"non-number-forces"},
         {"Some forces were not numbers"}},
        {"a boolean",
         {cell("H7", R"(<c r="H7" t="b"><v>1</v></c>)")},
         {},
         zero_force(5, 5),
         {"", NOT_NUMBERS, "           First: H7 (y-y Moment[k-in]) 'TRUE'"},
         {"non-number-forces"},
         {"Some forces were not numbers"}},
        {"a formula saved without its result",
         {cell("I3", R"(<c r="I3"><f>D3*2</f></c>)")},
         {},
         zero_force(1, 4),
         {"", NOT_NUMBERS, "           First: I3 (z-z Moment[k-in]) empty", EMPTY_HINT},
         {"non-number-forces"},
         {"Some forces were not numbers"}},
        {"a block whose combination is a word",
         {cell("A8", inline_text("A8", "abc"))},
         {},
         without("M2", "LComb1"),
         {"",
          "  WARNING: 5 row(s) of the forces file held values but were dropped and not processed.",
          "           No combination number: 5 row(s), rows [8, 9, 10, 11, 12]"},
         {"dropped-rows"},
         {}},
        {"a block without its member",
         {cell("B3", "")},
         {},
         without("M1", "LComb1"),
         {"",
          "  WARNING: 5 row(s) of the forces file held values but were dropped and not processed.",
          "           No member: 5 row(s), rows [3, 4, 5, 6, 7]"},
         {"dropped-rows"},
         {}},
        {"sections that are a word or empty",
         {cell("C4", inline_text("C4", "x")), cell("C5", "")},
         {},
         without_sections({1.0, 2.0}),
         {"",
          "  WARNING: 2 row(s) of the forces file held values but were dropped and not processed.",
          "           No section number: 2 row(s), rows [4, 5]"},
         {"dropped-rows"},
         {}},
        {"combination names without a number",
         {},
         [](fixtures::WorkbookSpec& saf) {
             for (fixtures::SheetSpec& sheet : saf.sheets) {
                 if (sheet.name != "StructuralLoadCombination") continue;
                 const std::string names[] = {"Dead", "Dead plus live", "Wind"};
                 for (std::size_t r = 1; r < sheet.rows.size(); ++r)
                     sheet.rows[r][0] = names[r - 1];
             }
         },
         [](std::vector<e2e::ResultRow>& rows) { rows.clear(); },
         {"",
          "  NOTE: 3 combination(s) became load cases, but their names give no combination "
          "number (LComb7 gives 7). The forces file's LC numbers are matched by these numbers, "
          "so no load case can receive forces.",
          "", "  WARNING: no force row was written to SAF: the saved file holds no results.",
          "           Likeliest cause: the SAF's load combination names hold no number (LComb7 "
          "gives 7), so no LC number of the Member Forces file can match them.",
          "",
          "  WARNING: 3 LC number(s) in the forces file did not match any LComb in the SAF and "
          "were skipped.",
          "           Unmatched: [1, 2, 3]"},
         {"zero-rows", "missing-lcs"},
         {"No force rows were written"}},
        {"a load case table with a totals row",
         {},
         [](fixtures::WorkbookSpec& saf) {
             for (fixtures::SheetSpec& sheet : saf.sheets) {
                 if (sheet.name == "StructuralLoadCase") sheet.totals_row = true;
             }
         },
         {},
         {},
         {},
         {}},
    };
    const fixtures::SafModel saf_model;
    const fixtures::ForcesModel forces_model;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        fixtures::WorkbookSpec saf = fixtures::saf_workbook(saf_model);
        if (c.saf_edit) c.saf_edit(saf);
        const fs::path saf_file = dir.file("saf.xlsx");
        const fs::path forces_file = dir.file("forces.xlsx");
        fixtures::write_workbook(saf_file, saf);
        fixtures::write_workbook(forces_file, fixtures::forces_workbook(forces_model));
        for (const ForcesEdit& edit : c.forces_edits) edit(forces_file);
        const e2e::Run run = e2e::run_files(dir.path(), saf_file, forces_file);

        // The summary: the five counts, then the notes and warnings.
        const Strings summary = pipeline::summary_lines(run.result);
        ASSERT_GE(summary.size(), 9u);
        EXPECT_EQ(Strings(summary.begin() + 9, summary.end()), c.warning_lines);
        // The JSON and the dialogs say the same.
        const auto json = nlohmann::json::parse(cli::run_result_json_line(run.result));
        Strings kinds;
        for (const auto& warning : json.at("warnings")) kinds.push_back(warning.at("kind"));
        EXPECT_EQ(kinds, c.json_warning_kinds);
        EXPECT_EQ(dialog_titles(run.result), std::vector<Strings>{c.dialog_titles});
        Strings json_dialogs;
        for (const auto& dialog : json.at("dialogs")) json_dialogs.push_back(dialog.at("title"));
        EXPECT_EQ(json_dialogs, c.dialog_titles);

        // Every placeable value is what it always was.
        std::vector<e2e::ResultRow> expected =
            e2e::expected_result_rows(saf_model, forces_model, KIP_TO_KN, KIP_IN_TO_KNM);
        if (c.rows_edit) c.rows_edit(expected);
        EXPECT_EQ(run.result.rows_written, static_cast<std::int64_t>(expected.size()));
        EXPECT_TRUE(checks::import_ready(run.out));
        SKIP_WITHOUT_OUTSIDE_READERS();
        const checks::OpenpyxlView view = checks::read_with_openpyxl(run.out);
        EXPECT_TRUE(e2e::result_rows_match(view.sheets.at("ResultInternalForce1D"), expected));
        const checks::SheetValues& cases_sheet = view.sheets.at("StructuralLoadCase");
        ASSERT_EQ(cases_sheet.size(), 1u + 2 + 3 + (c.saf_edit && c.warning_lines.empty()));
        if (c.saf_edit && c.warning_lines.empty()) {
            // The totals row stays the table's last row, the load cases above it.
            EXPECT_EQ(cases_sheet.back().front(), "Total");
            EXPECT_EQ(cases_sheet[5].front(), "LComb3");
            EXPECT_EQ(view.table_refs.at("tblStructuralLoadCase"), "A1:G7");
        }
    }
}

}  // namespace
