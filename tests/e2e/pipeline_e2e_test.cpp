// Whole conversions on libxlsxwriter-built input pairs, checked through independent readers:
// openpyxl for values, the schemas and Excel's own rules for the package, LibreOffice for a
// second opinion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <pugixml.hpp>
#include <sstream>

#include "e2e/e2e_run.h"
#include "saf/result_columns.h"
#include "support/package_edit.h"
#include "support/temp_dir.h"

namespace {

using Strings = std::vector<std::string>;

constexpr double KIP_TO_KN = 4.4482216;
constexpr double KIP_IN_TO_KNM = 0.112984829;

std::string between(const std::string& text, const std::string& open, const std::string& close) {
    const auto start = text.find(open);
    const auto end = text.find(close, start);
    return start == std::string::npos || end == std::string::npos
               ? std::string{}
               : text.substr(start, end + close.size() - start);
}

Strings csv_lines(const std::string& csv) {
    Strings lines;
    std::stringstream stream(csv);
    for (std::string line; std::getline(stream, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

Strings csv_fields(const std::string& line) {
    Strings fields;
    std::stringstream stream(line);
    for (std::string field; std::getline(stream, field, ',');) fields.push_back(field);
    if (!line.empty() && line.back() == ',') fields.emplace_back();
    return fields;
}

// LibreOffice shows up to 15 significant digits: its values agree to that precision only.
bool close_to(const std::string& text, double expected) {
    return std::abs(e2e::number(text) - expected) <= 1e-12 * std::max(1.0, std::abs(expected));
}

// ----- the tower model (six members, kip and kip-in, a flagged combination), converted once for
// the whole suite -----

class TowerExample : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<testsupport::TempDir>();
        try {
            run_ = e2e::run_pair(dir_->path(), fixtures::saf_workbook(fixtures::tower_saf_model()),
                                 fixtures::forces_workbook(fixtures::tower_forces_model()));
            input_ = checks::read_with_openpyxl(run_.saf);
            output_ = checks::read_with_openpyxl(run_.out);
        } catch (const std::exception& error) {
            failure_ = error.what();
        }
    }
    static void TearDownTestSuite() { dir_.reset(); }
    void SetUp() override {
        if (!failure_.empty()) FAIL() << "the run failed: " << failure_;
    }

    static const checks::SheetValues& in(const std::string& sheet) {
        return input_.sheets.at(sheet);
    }
    static const checks::SheetValues& out(const std::string& sheet) {
        return output_.sheets.at(sheet);
    }

    static inline std::unique_ptr<testsupport::TempDir> dir_;
    static inline e2e::Run run_;
    static inline checks::OpenpyxlView input_;
    static inline checks::OpenpyxlView output_;
    static inline std::string failure_;
};

TEST_F(TowerExample, RunResultCountsEverything) {
    const auto& result = run_.result;
    EXPECT_EQ(result.lcs_changed, 6);
    EXPECT_EQ(result.members_in_saf, 6);
    EXPECT_EQ(result.lcombs_in_saf, 4);
    EXPECT_EQ(result.force_rows, 4 * 6 * 5);
    EXPECT_EQ(result.rows_written, 4 * 6 * 5);
    EXPECT_TRUE(result.missing_members.empty());
    EXPECT_TRUE(result.missing_lcs.empty());
    EXPECT_TRUE(result.missing_secs.empty());
    EXPECT_EQ(result.detected_max_sec, 5);
    EXPECT_FALSE(result.renumber.suspected);
    EXPECT_EQ(result.out_path, run_.out);
}

TEST_F(TowerExample, SheetsStayInOrderWithoutTheCombinationSheet) {
    EXPECT_EQ(output_.sheet_names,
              (Strings{"StructuralMaterial", "StructuralCrossSection", "StructuralPointConnection",
                       "StructuralCurveMember", "StructuralLoadGroup", "StructuralLoadCase",
                       "StructuralCurveAction", "ResultInternalForce1D"}));
    EXPECT_FALSE(output_.table_refs.contains("tblStructuralLoadCombination"));
    for (const auto& name : checks::entry_names(run_.out)) {
        SCOPED_TRACE(name);
        EXPECT_EQ(checks::entry_text(run_.out, name).find("StructuralLoadCombination"),
                  std::string::npos);
    }
}

TEST_F(TowerExample, MembersSwitchToZByVectorAndKeepEverythingElse) {
    const auto& before = in("StructuralCurveMember");
    const auto& after = out("StructuralCurveMember");
    ASSERT_EQ(after.size(), before.size());
    ASSERT_EQ(after[0][8], "LCS");
    for (std::size_t r = 1; r < after.size(); ++r) {
        SCOPED_TRACE(r);
        auto expected = before[r];
        EXPECT_EQ(expected[8], "Y by vector");
        expected[8] = "Z by vector";
        EXPECT_EQ(after[r], expected);
    }
}

TEST_F(TowerExample, CombinationsBecomeLoadCasesWithTheirFormulas) {
    const auto& before = in("StructuralLoadCase");
    const auto& after = out("StructuralLoadCase");
    ASSERT_EQ(after.size(), before.size() + 4);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
    // Terms: LC1 × 1.2, then LC2 × 1.6 (odd) or LC3 × 1.6 × 0.5 (even).
    const std::vector<Strings> appended{
        {"LComb1", "1.2*LC1+1.6*LC2", "Permanent", "LG1", "Others", "", ""},
        {"LComb2", "1.2*LC1+0.8*LC3", "Permanent", "LG1", "Others", "", ""},
        {"LComb3", "1.2*LC1+1.6*LC2", "Permanent", "LG1", "Others", "", ""},
        {"LComb4", "1.2*LC1+0.8*LC3", "Permanent", "LG1", "Others", "", ""}};
    EXPECT_EQ(std::vector<Strings>(after.end() - 4, after.end()), appended);
}

TEST_F(TowerExample, ResultRowsArePlacedConvertedAndTransformed) {
    const auto expected = e2e::expected_result_rows(
        fixtures::tower_saf_model(), fixtures::tower_forces_model(), KIP_TO_KN, KIP_IN_TO_KNM);
    ASSERT_EQ(expected.size(), 120u);
    EXPECT_TRUE(e2e::result_rows_match(out("ResultInternalForce1D"), expected));
}

TEST_F(TowerExample, EveryTableCoversItsSheetsData) {
    const std::map<std::string, std::string> expected{
        {"tblStructuralMaterial", "A1:G2"},        {"tblStructuralCrossSection", "A1:F2"},
        {"tblStructuralPointConnection", "A1:D8"}, {"tblStructuralCurveMember", "A1:M7"},
        {"tblStructuralLoadGroup", "A1:D3"},       {"tblStructuralLoadCase", "A1:G8"},
        {"tblStructuralCurveAction", "A1:F2"},     {"tblResultInternalForce1D", "A1:O121"}};
    EXPECT_EQ(output_.table_refs, expected);
    EXPECT_TRUE(checks::tables_span_sheet_data(run_.out));
}

TEST_F(TowerExample, UntouchedContentSurvivesTheConversion) {
    for (const auto* sheet :
         {"StructuralMaterial", "StructuralCrossSection", "StructuralPointConnection",
          "StructuralLoadGroup", "StructuralCurveAction"}) {
        SCOPED_TRACE(sheet);
        EXPECT_EQ(out(sheet), in(sheet));
    }
    EXPECT_EQ(out("StructuralMaterial")[1][6], "=E2/(2*(1+F2))");
    EXPECT_EQ(checks::read_with_openpyxl(run_.out, true).sheets.at("StructuralMaterial")[1][6],
              "80769.23076923077");

    for (const auto* part : {"xl/theme/theme1.xml", "docProps/core.xml"}) {
        SCOPED_TRACE(part);
        EXPECT_EQ(checks::entry_text(run_.out, part), checks::entry_text(run_.saf, part));
    }
    // The styles keep all they held and gain the results' number format and its cell format.
    std::string styles = checks::entry_text(run_.saf, "xl/styles.xml");
    const auto insert_after = [&styles](const std::string& mark, const std::string& added) {
        const auto at = styles.find(mark);
        ASSERT_NE(at, std::string::npos) << mark;
        styles.insert(at + mark.size(), added);
    };
    styles.erase(styles.find("?>\n") + 2, 1);
    insert_after("spreadsheetml/2006/main\">",
                 R"(<numFmts count="1"><numFmt numFmtId="164" formatCode="0.000"/></numFmts>)");
    styles.replace(styles.find(R"(<cellXfs count="2">)"), 19, R"(<cellXfs count="3">)");
    insert_after(
        R"(applyFont="1"/>)",
        R"(<xf numFmtId="164" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>)");
    EXPECT_EQ(checks::entry_text(run_.out, "xl/styles.xml"), styles);
    // Column widths and the bold header style stay on the sheets the conversion edits.
    for (const auto* sheet : {"StructuralCurveMember", "StructuralLoadCase"}) {
        SCOPED_TRACE(sheet);
        const auto before = checks::entry_text(run_.saf, testsupport::sheet_part(run_.saf, sheet));
        const auto after = checks::entry_text(run_.out, testsupport::sheet_part(run_.out, sheet));
        EXPECT_EQ(between(after, "<cols>", "</cols>"), between(before, "<cols>", "</cols>"));
        EXPECT_NE(between(before, "<cols>", "</cols>"), "");
        EXPECT_NE(after.find(R"(<c r="A1" s="1" t="s">)"), std::string::npos);
    }

    // The sheet-scoped name follows its sheet, which moved from index 7 to 6.
    pugi::xml_document book;
    ASSERT_TRUE(book.load_string(checks::entry_text(run_.out, "xl/workbook.xml").c_str()));
    const auto names = book.child("workbook").child("definedNames");
    const auto local = names.find_child_by_attribute("definedName", "name", "LocalRange");
    EXPECT_STREQ(local.attribute("localSheetId").value(), "6");
    EXPECT_STREQ(local.text().get(), "'StructuralCurveAction'!$A$1:$A$2");
    const auto global = names.find_child_by_attribute("definedName", "name", "ModelRange");
    EXPECT_FALSE(global.attribute("localSheetId"));
    EXPECT_STREQ(global.text().get(), "'StructuralMaterial'!$A$1:$B$3");
}

TEST_F(TowerExample, IndependentReadersAcceptTheOutput) {
    const auto csv = e2e::expect_readers_accept(run_.out);
    if (csv.empty()) GTEST_SKIP() << "LibreOffice is not installed; the other readers passed";
    const auto lines = csv_lines(csv.at("ResultInternalForce1D"));
    ASSERT_EQ(lines.size(), 121u);
    EXPECT_EQ(csv_fields(lines[0]), e2e::result_headers());
    const auto expected = e2e::expected_result_rows(
        fixtures::tower_saf_model(), fixtures::tower_forces_model(), KIP_TO_KN, KIP_IN_TO_KNM);
    for (const std::size_t row : {std::size_t{0}, std::size_t{3}, std::size_t{119}}) {
        SCOPED_TRACE(lines[row + 1]);
        const auto fields = csv_fields(lines[row + 1]);
        ASSERT_EQ(fields.size(), saf::RESULT_COLUMNS.size());
        // A field by its column in the column table.
        const auto field = [&](std::uint32_t column) { return fields.at(column - 1); };
        EXPECT_EQ(field(saf::result_column(saf::ResultSource::member_label)), expected[row].member);
        EXPECT_EQ(field(saf::result_column(saf::ResultSource::load_case_name)),
                  expected[row].load_case);
        EXPECT_TRUE(close_to(field(saf::result_column(saf::ResultSource::section_position)),
                             expected[row].position));
        for (std::size_t f = 0; f < saf::RESULT_FORCE_COUNT; ++f) {
            EXPECT_TRUE(close_to(field(saf::result_force_column(saf::ResultForce(f))),
                                 expected[row].forces[f]))
                << f;
        }
    }
    EXPECT_EQ(
        csv_lines(csv.at("StructuralCurveMember"))[1].find("Z by vector") != std::string::npos,
        true);
}

TEST_F(TowerExample, InputsStayUntouchedAndNoTemporaryFileRemains) {
    EXPECT_EQ(testsupport::read_bytes(run_.saf), run_.saf_bytes);
    EXPECT_EQ(testsupport::read_bytes(run_.forces), run_.forces_bytes);
    Strings files;
    for (const auto& entry : std::filesystem::directory_iterator(run_.out.parent_path())) {
        files.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(files, Strings{run_.out.filename().string()});
}

TEST_F(TowerExample, StatusLinesAndProgressReportTheRun) {
    ASSERT_FALSE(run_.status.empty());
    EXPECT_EQ(run_.status.back(), "Done.");
    const auto flag = std::find_if(
        run_.status.begin(), run_.status.end(),
        [](const std::string& line) { return line.starts_with("  NOTE: RISA marked 1 "); });
    ASSERT_NE(flag, run_.status.end());
    EXPECT_TRUE(flag->ends_with("[3]"));
    ASSERT_FALSE(run_.progress.empty());
    EXPECT_LE(run_.progress.size(), 200u);
    EXPECT_EQ(run_.progress.back(), (std::pair<std::size_t, std::size_t>{120, 120}));
    EXPECT_TRUE(std::is_sorted(run_.progress.begin(), run_.progress.end()));
}

// ----- runs made for one finding each -----

class ConversionEdges : public ::testing::Test {
protected:
    testsupport::TempDir dir_;
};

// Members past the SAF's (M12) and combinations past its last (3) are skipped; everything else
// is exact. Eleven members also check the sort by character code (M1, M10, M11, M2, ...).
TEST_F(ConversionEdges, SkippedMembersAndCombinationsLeaveTheRestExact) {
    const fixtures::SafModel saf{
        .members = 11, .load_cases = 2, .combinations = 2, .member_length = 6.0};
    const fixtures::ForcesModel forces{.members = 12,
                                       .combinations = 3,
                                       .sections = 3,
                                       .flagged = {},
                                       .force_unit = "kN",
                                       .moment_unit = "kN-m"};
    const auto run =
        e2e::run_pair(dir_.path(), fixtures::saf_workbook(saf), fixtures::forces_workbook(forces));

    EXPECT_EQ(run.result.missing_members, Strings{"M12"});
    EXPECT_EQ(run.result.missing_lcs, std::vector<std::int64_t>{3});
    EXPECT_TRUE(run.result.missing_secs.empty());
    EXPECT_EQ(run.result.force_rows, 12 * 3 * 3);
    EXPECT_EQ(run.result.rows_written, 11 * 2 * 3);
    EXPECT_EQ(run.result.detected_max_sec, 3);

    const auto view = checks::read_with_openpyxl(run.out);
    const auto expected = e2e::expected_result_rows(saf, forces, 1.0, 1.0);
    ASSERT_EQ(expected.size(), 66u);
    EXPECT_EQ(expected[6].member, "M10");
    EXPECT_TRUE(e2e::result_rows_match(view.sheets.at("ResultInternalForce1D"), expected));
    EXPECT_EQ(view.table_refs.at("tblResultInternalForce1D"), "A1:O67");
    e2e::expect_readers_accept(run.out);
}

// Enough rows to cross the buffer and chunk sizes of the streaming stages: every row still reads
// back exactly, and progress stays within its budget.
TEST_F(ConversionEdges, ManyRowsReadBackExactly) {
    const fixtures::SafModel saf{
        .members = 40, .load_cases = 3, .combinations = 25, .member_length = 7.25};
    const fixtures::ForcesModel forces{.members = 40,
                                       .combinations = 25,
                                       .sections = 21,
                                       .flagged = {7, 19},
                                       .force_unit = "kips",
                                       .moment_unit = "k-ft"};
    const auto run =
        e2e::run_pair(dir_.path(), fixtures::saf_workbook(saf), fixtures::forces_workbook(forces));

    EXPECT_EQ(run.result.rows_written, 40 * 25 * 21);
    EXPECT_EQ(run.result.detected_max_sec, 21);
    ASSERT_FALSE(run.progress.empty());
    EXPECT_LE(run.progress.size(), 200u);
    EXPECT_EQ(run.progress.back(), (std::pair<std::size_t, std::size_t>{21000, 21000}));

    const auto view = checks::read_with_openpyxl(run.out);
    constexpr double KIP_FT_TO_KNM = 1.35581795;
    EXPECT_TRUE(
        e2e::result_rows_match(view.sheets.at("ResultInternalForce1D"),
                               e2e::expected_result_rows(saf, forces, KIP_TO_KN, KIP_FT_TO_KNM)));
    EXPECT_EQ(view.table_refs.at("tblResultInternalForce1D"), "A1:O21001");
    EXPECT_EQ(view.sheets.at("StructuralLoadCase").size(), 1u + 3 + 25);
    e2e::expect_readers_accept(run.out);
}

// No force row can be placed: the result sheet keeps its header and its table one empty row.
// The SAF input comes from a writer that stores text inline and writes no tables, and already
// holds a stale result sheet in first place.
TEST_F(ConversionEdges, NothingPlaceableLeavesAHeaderAndAnEmptyTableRow) {
    const fixtures::SafModel saf{
        .members = 2, .load_cases = 2, .combinations = 0, .member_length = 4.0};
    auto saf_spec = fixtures::saf_workbook(saf);
    for (auto& sheet : saf_spec.sheets) sheet.table_name.clear();
    saf_spec.constant_memory = true;
    fixtures::SheetSpec stale;
    stale.name = "ResultInternalForce1D";
    stale.rows = {{std::string("stale")}, {std::string("old row"), 1.0}};
    saf_spec.sheets.insert(saf_spec.sheets.begin(), stale);
    const fixtures::ForcesModel forces{.members = 2,
                                       .combinations = 2,
                                       .sections = 2,
                                       .flagged = {},
                                       .force_unit = "k",
                                       .moment_unit = "k-in"};
    const auto run = e2e::run_pair(dir_.path(), saf_spec, fixtures::forces_workbook(forces));

    EXPECT_EQ(run.result.rows_written, 0);
    EXPECT_EQ(run.result.missing_lcs, (std::vector<std::int64_t>{1, 2}));
    EXPECT_TRUE(run.result.missing_members.empty());

    const auto view = checks::read_with_openpyxl(run.out);
    ASSERT_FALSE(view.sheet_names.empty());
    EXPECT_EQ(view.sheet_names.front(), "StructuralMaterial");
    EXPECT_EQ(view.sheet_names.back(), "ResultInternalForce1D");
    EXPECT_EQ(std::count(view.sheet_names.begin(), view.sheet_names.end(), "ResultInternalForce1D"),
              1);
    EXPECT_TRUE(e2e::result_rows_match(view.sheets.at("ResultInternalForce1D"), {}));
    EXPECT_EQ(view.table_refs,
              (std::map<std::string, std::string>{{"tblResultInternalForce1D", "A1:O2"}}));
    EXPECT_EQ(view.sheets.at("StructuralLoadCase").size(), 3u);
    // The importer reads only rows inside a table: the object sheets that came without one stay
    // so, and the check says so.
    e2e::expect_readers_accept(run.out, {"rows-outside-table StructuralCurveMember",
                                         "rows-outside-table StructuralLoadGroup",
                                         "rows-outside-table StructuralLoadCase"});
}

}  // namespace
