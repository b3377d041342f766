// The import-readiness check: it finds nothing in our outputs and in workbooks of another
// writer, and it finds each fault of a table of broken copies of a good output at its sheet and
// cell.
#include "check/import_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <pugixml.hpp>

#include "common/format.h"
#include "pipeline/run_pipeline.h"
#include "saf/result_sheet.h"
#include "support/fixtures.h"
#include "support/package_checks.h"
#include "support/package_edit.h"
#include "support/temp_dir.h"
#include "xlsx/package/content_types.h"
#include "xlsx/rows/cell_ref.h"
#include "xlsx/workbook.h"

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

constexpr const char* RESULTS = "ResultInternalForce1D";

// The default fixture pair: 4 members of 4 m, load cases LC1 and LC2, combinations LComb1 to
// LComb3, 5 sections; result rows 2 to 61, row 2 to 6 member M1 in LComb1 at 0 to 4 m.
class ImportCheck : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<testsupport::TempDir>();
        saf_ = dir_->file("saf.xlsx");
        const fs::path forces = dir_->file("forces.xlsx");
        good_ = dir_->file("good.xlsx");
        fixtures::write_workbook(saf_, fixtures::saf_workbook());
        fixtures::write_workbook(forces, fixtures::forces_workbook());
        rows_written_ =
            pipeline::run_pipeline(saf_, forces, good_, [](const std::string&) {}).rows_written;
        pugi::xml_document sst;
        sst.load_string(checks::entry_text(good_, "xl/sharedStrings.xml").c_str());
        std::size_t index = 0;
        for (const pugi::xml_node item : sst.child("sst").children("si"))
            shared_.emplace(item.child_value("t"), index++);
    }
    static void TearDownTestSuite() { dir_.reset(); }

    // A copy of the good output to break.
    static fs::path copy_of_good(const std::string& name) {
        const fs::path copy = dir_->file(name + ".xlsx");
        fs::copy_file(good_, copy, fs::copy_options::overwrite_existing);
        return copy;
    }

    // A cell that refers to the shared string `text` of the good output.
    static std::string shared(const std::string& ref, const std::string& text) {
        return "<c r=\"" + ref + "\" t=\"s\"><v>" + std::to_string(shared_.at(text)) + "</v></c>";
    }
    static std::string number(const std::string& ref, const std::string& value) {
        return "<c r=\"" + ref + "\"><v>" + value + "</v></c>";
    }

    static inline std::unique_ptr<testsupport::TempDir> dir_;
    static inline fs::path saf_;
    static inline fs::path good_;
    static inline std::size_t rows_written_ = 0;
    static inline std::map<std::string, std::size_t> shared_;
};

using Edit = std::function<void(const fs::path&)>;

Edit cells(const std::string& sheet, const std::string& ref, const std::string& xml) {
    return [=](const fs::path& xlsx) {
        testsupport::replace_cell(xlsx, testsupport::sheet_part(xlsx, sheet), ref, xml);
    };
}

// The part of the table of that name.
std::string table_part(const fs::path& xlsx, const std::string& table) {
    for (const std::string& entry : checks::entry_names(xlsx)) {
        if (!entry.starts_with("xl/tables/")) continue;
        pugi::xml_document doc;
        doc.load_string(checks::entry_text(xlsx, entry).c_str());
        if (table == doc.child("table").attribute("name").value()) return entry;
    }
    throw std::runtime_error(xlsx.string() + " has no table " + table);
}

Edit in_table(const std::string& table, const std::string& from, const std::string& to) {
    return [=](const fs::path& xlsx) {
        testsupport::edit_entry_text(xlsx, table_part(xlsx, table), from, to);
    };
}

Edit in_part(const std::string& entry, const std::string& from, const std::string& to) {
    return [=](const fs::path& xlsx) { testsupport::edit_entry_text(xlsx, entry, from, to); };
}

Edit in_sheet(const std::string& sheet, const std::string& from, const std::string& to) {
    return [=](const fs::path& xlsx) {
        testsupport::edit_entry_text(xlsx, testsupport::sheet_part(xlsx, sheet), from, to);
    };
}

struct Broken {
    std::string name;
    std::vector<Edit> edits;
    Strings findings;     ///< as checks::import_findings lists them, in order
    std::string message;  ///< part of the first finding's message
};

// Each broken copy (made by `copy_of_good`) checked: the findings it must give, in order, the
// first of them holding `message`.
void expect_findings(const std::vector<Broken>& cases,
                     const std::function<fs::path(const std::string&)>& copy_of_good,
                     const std::string& stem) {
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Broken& broken = cases[i];
        SCOPED_TRACE(broken.name);
        const fs::path xlsx = copy_of_good(stem + std::to_string(i));
        for (const Edit& edit : broken.edits) edit(xlsx);
        EXPECT_EQ(checks::import_findings(xlsx), broken.findings);
        const std::vector<check::Finding> findings = check::check_import_readiness(xlsx);
        EXPECT_FALSE(check::ready_for_import(findings));
        if (findings.empty()) continue;
        EXPECT_NE(findings.front().message.find(broken.message), std::string::npos)
            << findings.front().message;
    }
}

TEST_F(ImportCheck, FindsNothingInOurOutputAndWarnsOfAModelWithoutResults) {
    EXPECT_TRUE(checks::import_ready(good_));
    // Another writer's SAF model, as RISA-3D exports it: it imports, but holds no forces.
    EXPECT_EQ(checks::import_findings(saf_), Strings{"no-results ResultInternalForce1D"});
    EXPECT_TRUE(check::ready_for_import(check::check_import_readiness(saf_)));
}

TEST_F(ImportCheck, FindsEachFaultAtItsSheetAndCell) {
    const std::string member_table = "tblStructuralCurveMember";
    const std::string group_table = "tblStructuralLoadGroup";
    // The result sheet's cells by what their columns hold (saf/result_columns.h).
    const auto at = [](std::uint32_t column, std::uint32_t row) {
        return xlsx::cell_reference(row, column);
    };
    const std::string result_on_2 = at(saf::result_column("Result on"), 2);
    const std::string member_2 = at(saf::result_column(saf::ResultSource::member_label), 2);
    const std::string result_for_2 = at(saf::result_column("Result for"), 2);
    const std::string load_case_2 = at(saf::result_column(saf::ResultSource::load_case_name), 2);
    const std::string combination_2 = at(saf::result_column("Load combination"), 2);
    const std::string position_2 = at(saf::result_column(saf::ResultSource::section_position), 2);
    const std::string position_3 = at(saf::result_column(saf::ResultSource::section_position), 3);
    const std::string position_6 = at(saf::result_column(saf::ResultSource::section_position), 6);
    const std::string index_1 = at(saf::result_column(saf::ResultSource::row_index), 1);
    const std::string index_2 = at(saf::result_column(saf::ResultSource::row_index), 2);
    const std::string index_3 = at(saf::result_column(saf::ResultSource::row_index), 3);
    const std::string n_2 = at(saf::result_force_column(saf::ResultForce::n), 2);
    const std::string vy_2 = at(saf::result_force_column(saf::ResultForce::vy), 2);
    const std::string mz_2 = at(saf::result_force_column(saf::ResultForce::mz), 2);
    const std::vector<Broken> cases = {
        {"text stored in the cell",
         {cells(RESULTS, result_on_2,
                R"(<c r=")" + result_on_2 + R"(" t="inlineStr"><is><t>On beam</t></is></c>)")},
         {"inline-text ResultInternalForce1D " + result_on_2},
         "not in the shared-string table"},
        {"Result on neither On beam nor On rib",
         {cells(RESULTS, result_on_2, shared(result_on_2, "Beam"))},
         {"result-on ResultInternalForce1D " + result_on_2},
         "'Result on' is the text 'Beam', not 'On beam' or 'On rib'"},
        {"member missing from the member sheet",
         {cells(RESULTS, member_2, shared(member_2, "LC1"))},
         {"unknown-member ResultInternalForce1D " + member_2},
         "member 'LC1' is not in StructuralCurveMember"},
        {"Result for neither Load case nor Load combination",
         {cells(RESULTS, result_for_2, shared(result_for_2, "Beam"))},
         {"result-for ResultInternalForce1D " + result_for_2},
         "'Result for' is the text 'Beam'"},
        {"load case that does not exist",
         {cells(RESULTS, load_case_2, shared(load_case_2, "Beam"))},
         {"unknown-load-case ResultInternalForce1D " + load_case_2},
         "'Beam' is not in StructuralLoadCase"},
        {"load combination without its sheet",
         {cells(RESULTS, result_for_2, shared(result_for_2, "Load combination")),
          cells(RESULTS, load_case_2, shared(combination_2, "LComb1"))},
         {"missing-sheet StructuralLoadCombination"},
         "ResultInternalForce1D row 2 names the load combination 'LComb1'"},
        {"position beyond the member's end",
         {cells(RESULTS, position_6, number(position_6, "4.5"))},
         {"section-position ResultInternalForce1D " + position_6},
         "4.5, beyond the end of member 'M1' (4 m long)"},
        {"position before the member's start",
         {cells(RESULTS, position_2, number(position_2, "-0.5"))},
         {"section-position ResultInternalForce1D " + position_2},
         "before the start"},
        {"position as a text",
         {cells(RESULTS, position_3, shared(position_3, "Beam"))},
         {"section-position ResultInternalForce1D " + position_3},
         "not a finite number"},
        {"index not a whole number",
         {cells(RESULTS, index_2, number(index_2, "1.5"))},
         {"index ResultInternalForce1D " + index_2},
         "not a positive whole number"},
        {"index that does not rise",
         {cells(RESULTS, index_3, number(index_3, "1"))},
         {"index ResultInternalForce1D " + index_3},
         "does not rise along member 'M1' and 'LComb1': row 2 has 1"},
        {"force as a text",
         {cells(RESULTS, n_2, shared(n_2, "Beam"))},
         {"force-value ResultInternalForce1D " + n_2},
         "'N [kN]' is the text 'Beam', not a finite number"},
        {"force beyond any number",
         {cells(RESULTS, vy_2, number(vy_2, "1E+400"))},
         {"force-value ResultInternalForce1D " + vy_2},
         "not a finite number"},
        {"force missing",
         {cells(RESULTS, mz_2, "")},
         {"force-value ResultInternalForce1D " + mz_2},
         "'Mz [kNm]' is empty"},
        {"required column missing",
         {cells(RESULTS, index_1, shared(index_1, "Beam"))},
         {"missing-column ResultInternalForce1D row 1",
          "table-column-names ResultInternalForce1D " + index_1},
         "no column 'Index' in header row 1"},
        {"header that differs in case only",
         {in_part("xl/sharedStrings.xml", ">Member rib<", ">Member Rib<")},
         {"missing-column ResultInternalForce1D C1", "table-column-names ResultInternalForce1D C1"},
         "no column 'Member rib' in header row 1: this header 'Member Rib' matches it only "
         "without regard to case, and the importer compares headers exactly"},
        {"load group that does not exist",
         {cells("StructuralLoadCase", "D2", shared("D2", "Beam"))},
         {"unknown-load-group StructuralLoadCase D2"},
         "load group 'Beam' is not in StructuralLoadGroup"},
        {"object sheet in another case",
         {in_part("xl/workbook.xml", R"(name="StructuralCurveMember")",
                  R"(name="Structuralcurvemember")")},
         {"missing-sheet StructuralCurveMember", "misnamed-sheet Structuralcurvemember"},
         "the workbook has no sheet 'StructuralCurveMember', but ResultInternalForce1D row 2 "
         "names the member 'M1'"},
        {"headers not in row 1",
         {[](const fs::path& xlsx) {
             const std::string part = testsupport::sheet_part(xlsx, "StructuralLoadGroup");
             const std::string text = checks::entry_text(xlsx, part);
             const auto begin = text.find(R"(<row r="1")");
             const auto end = text.find("</row>", begin) + 6;
             testsupport::edit_entry_text(xlsx, part, text.substr(begin, end - begin), "");
         }},
         {"header-row StructuralLoadGroup row 1", "table-column-names StructuralLoadGroup A1",
          "table-column-names StructuralLoadGroup B1", "table-column-names StructuralLoadGroup C1",
          "table-column-names StructuralLoadGroup D1"},
         "row 1 is empty"},
        {"rows below the table",
         {in_table("tblStructuralLoadCase", R"(ref="A1:G6")", R"(ref="A1:G5")"),
          in_table("tblStructuralLoadCase", R"(<autoFilter ref="A1:G6"/>)",
                   R"(<autoFilter ref="A1:G5"/>)")},
         {"rows-outside-table StructuralLoadCase row 6"},
         "rows 6 to 6 lie below table 'tblStructuralLoadCase' (A1:G5)"},
        {"table wider than its columns",
         {in_table(member_table, R"(ref="A1:M5")", R"(ref="A1:N5")"),
          in_table(member_table, R"(<autoFilter ref="A1:M5"/>)", R"(<autoFilter ref="A1:N5"/>)")},
         {"table-columns StructuralCurveMember"},
         "is 14 columns wide but has 13 table columns"},
        {"column names equal but for case",
         {in_table(member_table, R"(name="Type")", R"(name="NAME")")},
         {"table-column-names StructuralCurveMember row 1",
          "table-column-names StructuralCurveMember B1"},
         "names two columns 'NAME'"},
        {"table without a data row",
         {in_table(group_table, R"(ref="A1:D3")", R"(ref="A1:D1")"),
          in_table(group_table, R"(<autoFilter ref="A1:D3"/>)", R"(<autoFilter ref="A1:D1"/>)")},
         {"table-data-row StructuralLoadGroup row 1",
          "rows-outside-table StructuralLoadGroup row 2"},
         "has no data row"},
        {"autoFilter beyond its table",
         {in_table(member_table, R"(<autoFilter ref="A1:M5"/>)", R"(<autoFilter ref="A1:M9"/>)")},
         {"table-range StructuralCurveMember row 1"},
         "the autoFilter 'A1:M9' of table 'tblStructuralCurveMember' (A1:M5) lies outside"},
        {"two tables of one name",
         {in_table(group_table, R"(name="tblStructuralLoadGroup")",
                   R"(name="TBLSTRUCTURALCURVEMEMBER")")},
         {"table-identity StructuralLoadGroup"},
         "has the name of table 'tblStructuralCurveMember' on sheet 'StructuralCurveMember'"},
        {"two tables of one id",
         {[&](const fs::path& xlsx) {
             pugi::xml_document member;
             member.load_string(checks::entry_text(xlsx, table_part(xlsx, member_table)).c_str());
             pugi::xml_document group;
             group.load_string(checks::entry_text(xlsx, table_part(xlsx, group_table)).c_str());
             testsupport::edit_entry_text(
                 xlsx, table_part(xlsx, group_table),
                 "id=\"" + std::string(group.child("table").attribute("id").value()) + "\"",
                 "id=\"" + std::string(member.child("table").attribute("id").value()) + "\"");
         }},
         {"table-identity StructuralLoadGroup"},
         "has the id"},
        {"table part missing",
         {[&](const fs::path& xlsx) {
             testsupport::edit_package(xlsx, {}, {table_part(xlsx, group_table)});
         }},
         {"unreadable-sheet StructuralLoadGroup", "rows-outside-table StructuralLoadGroup"},
         "a table of the sheet cannot be read"},
        // The loader refuses such a workbook; the table part itself is still checked.
        {"table named by a relationship the sheet lacks",
         {in_sheet("StructuralLoadGroup", "<tablePart r:id=\"", "<tablePart r:id=\"gone")},
         {"unreadable-sheet StructuralLoadGroup"},
         "' leads nowhere"},
        {"sheet that cannot be read",
         {in_sheet("StructuralCurveAction", "</sheetData>", "</sheetDat>")},
         {"unreadable-sheet StructuralCurveAction"},
         "the sheet cannot be read"},
    };
    expect_findings(cases, copy_of_good, "broken ");
}

// The package around the sheets, which the importer (and Excel) is as strict about: the content
// types, each read part's type, the styles, the shared strings' count, one copy of each part.
TEST_F(ImportCheck, FindsEachFaultOfThePackageAsAWhole) {
    const std::string types = "[Content_Types].xml";
    const auto without = [](std::string entry) {
        return [entry](const fs::path& xlsx) { testsupport::edit_package(xlsx, {}, {entry}); };
    };
    const auto replaced_by = [](std::string entry, std::string bytes) {
        return [=](const fs::path& xlsx) { testsupport::edit_package(xlsx, {{entry, bytes}}); };
    };
    // The Override of the member sheet's part, with `type` in place of its own (none: removed).
    const auto member_sheet_type = [&](std::string type) {
        return [=](const fs::path& xlsx) {
            const std::string part = testsupport::sheet_part(xlsx, "StructuralCurveMember");
            const std::string override_element =
                "<Override PartName=\"/" + part +
                "\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml."
                "worksheet+xml\"/>";
            testsupport::edit_entry_text(xlsx, types, override_element,
                                         type.empty() ? ""
                                                      : "<Override PartName=\"/" + part +
                                                            "\" ContentType=\"" + type + "\"/>");
        };
    };
    // The Override of the member table's part, with `type` in place of its own (none: removed).
    const auto member_table_type = [&](std::string type) {
        return [=](const fs::path& xlsx) {
            const std::string part = table_part(xlsx, "tblStructuralCurveMember");
            const std::string override_element =
                "<Override PartName=\"/" + part + "\" ContentType=\"" + xlsx::CT_TABLE + "\"/>";
            testsupport::edit_entry_text(xlsx, types, override_element,
                                         type.empty() ? ""
                                                      : "<Override PartName=\"/" + part +
                                                            "\" ContentType=\"" + type + "\"/>");
        };
    };
    const std::vector<Broken> cases = {
        {"content types missing",
         {without(types)},
         {"content-types "},
         "no part [Content_Types].xml"},
        {"content types garbage",
         {replaced_by(types, "<Types")},
         {"content-types "},
         "content types cannot be read"},
        {"content types of another kind",
         {replaced_by(types, "<Relationships/>")},
         {"content-types "},
         "its content types cannot be read: [Content_Types].xml: not a content-types part"},
        {"styles missing", {without("xl/styles.xml")}, {"styles "}, "xl/styles.xml is missing"},
        {"styles garbage",
         {replaced_by("xl/styles.xml", "<styleSheet><fonts>")},
         {"styles "},
         "styles part cannot be read"},
        {"styles of another kind",
         {replaced_by("xl/styles.xml", "<sst/>")},
         {"styles "},
         "holds no styleSheet"},
        {"worksheet of a wrong type",
         {member_sheet_type("text/plain")},
         {"content-type "},
         "the content type 'text/plain'"},
        {"worksheet override missing",
         {member_sheet_type("")},
         {"content-type "},
         "the content type 'application/xml'"},
        {"table part of a wrong type",
         {member_table_type("application/xml")},
         {"content-type "},
         "the table part of sheet 'StructuralCurveMember', xl/tables/"},
        {"table part override missing",
         {member_table_type("")},
         {"content-type "},
         "has the content type 'application/xml' in [Content_Types].xml, not "
         "'application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml'"},
        {"shared strings override missing",
         {in_part(types,
                  "<Override PartName=\"/xl/sharedStrings.xml\" "
                  "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml."
                  "sharedStrings+xml\"/>",
                  "")},
         {"content-type "},
         "shared-string part xl/sharedStrings.xml"},
        {"shared strings uniqueCount that lies",
         {in_part("xl/sharedStrings.xml", "uniqueCount=\"", "uniqueCount=\"9")},
         {"shared-string-count "},
         "(uniqueCount)"},
        {"two parts that differ only in case",
         {[](const fs::path& xlsx) {
             testsupport::edit_package(
                 xlsx, {{"XL/Styles.xml", checks::entry_text(xlsx, "xl/styles.xml")}});
         }},
         {"duplicate-part "},
         "differ only in case"},
    };
    expect_findings(cases, copy_of_good, "broken package ");
}

TEST_F(ImportCheck, InlineTextsAreOneCountedFindingPerSheetWithTheirRepair) {
    // Our writer stores every text in its cell; the conversion's last stage moves them into the
    // shared-string table. Without it, every text cell is a fault: counted, found once per sheet.
    const fs::path unconverted = dir_->file("unconverted.xlsx");
    xlsx::Workbook::load(good_).save(unconverted);
    std::vector<check::Finding> results;
    std::set<std::string> sheets;
    for (const check::Finding& finding : check::check_import_readiness(unconverted)) {
        EXPECT_EQ(finding.fault, check::Fault::inline_text);
        EXPECT_TRUE(sheets.insert(finding.sheet).second) << finding.sheet << " twice";
        if (finding.sheet == RESULTS) results.push_back(finding);
    }
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(check::place_of(results.front()), "A1");
    // Fifteen headers, then four text cells a row (A, B, D, E).
    const std::size_t text_cells = 4 * rows_written_ + 15;
    EXPECT_EQ(results.front().count, text_cells);
    EXPECT_EQ(results.front().message,
              corvenna::with_thousands(static_cast<std::int64_t>(text_cells)) +
                  " text cells, the first here, hold their texts in the cell itself, not in the "
                  "shared-string table: the importer reads text cells only from that table and "
                  "drops these. To repair the file, run corvenna-cli share-strings on it: it "
                  "moves every text into that table.");
}

TEST_F(ImportCheck, AFaultAllOverASheetIsListedTwentyTimesAndCountedWhole) {
    // Every result row is on a beam; the one shared text of them becomes a wrong word.
    const fs::path broken = copy_of_good("on bean");
    testsupport::edit_entry_text(broken, "xl/sharedStrings.xml", ">On beam<", ">On bean<");
    const std::vector<check::Finding> findings = check::check_import_readiness(broken);
    ASSERT_EQ(findings.size(), 21u);
    for (const check::Finding& finding : findings)
        EXPECT_EQ(finding.fault, check::Fault::result_on);
    EXPECT_EQ(check::place_of(findings.front()), "A2");
    EXPECT_EQ(findings[19].count, 1u);
    const auto left_out = static_cast<std::int64_t>(rows_written_ - 20);
    EXPECT_EQ(findings.back().message, "... and " + corvenna::with_thousands(left_out) +
                                           " more like the 20 above (result-on), not listed");
    EXPECT_EQ(findings.back().count, static_cast<std::size_t>(left_out));
    EXPECT_EQ(check::place_of(findings.back()), "");
}

TEST_F(ImportCheck, AWorkbookWithoutAnySafObjectSheetIsNotASafWorkbook) {
    const fs::path forces = dir_->file("forces only.xlsx");
    fixtures::write_workbook(forces, fixtures::forces_workbook());
    const fs::path empty = dir_->file("empty.xlsx");
    fixtures::SheetSpec blank;
    blank.name = "Sheet1";
    fixtures::write_workbook(empty, fixtures::WorkbookSpec{{blank}});
    const fs::path misnamed = dir_->file("misnamed.xlsx");
    fixtures::SheetSpec members;
    members.name = "structuralcurvemember";
    members.rows = {{std::string("Name")}, {std::string("M1")}};
    fixtures::write_workbook(misnamed, fixtures::WorkbookSpec{{members}});
    const struct {
        fs::path file;
        Strings findings;
    } CASES[] = {
        {forces, {"not-saf-workbook "}},
        {empty, {"not-saf-workbook "}},
        {misnamed, {"not-saf-workbook ", "misnamed-sheet structuralcurvemember"}},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.file.filename().string());
        EXPECT_EQ(checks::import_findings(c.file), c.findings);
        const std::vector<check::Finding> findings = check::check_import_readiness(c.file);
        EXPECT_FALSE(check::ready_for_import(findings));
        EXPECT_EQ(findings.front().message.find("not a SAF workbook"), 0u);
    }
}

TEST_F(ImportCheck, ATotalsRowIsPartOfItsTableAndNoData) {
    // Another writer's model whose load case table ends in a totals row ("Total" in the Name
    // column, below the last load case), converted.
    fixtures::WorkbookSpec saf = fixtures::saf_workbook();
    for (fixtures::SheetSpec& sheet : saf.sheets) {
        if (sheet.name == "StructuralLoadCase") sheet.totals_row = true;
    }
    const fs::path input = dir_->file("totals.xlsx");
    fixtures::write_workbook(input, saf);
    EXPECT_EQ(checks::import_findings(input), Strings{"no-results ResultInternalForce1D"});

    const fs::path forces = dir_->file("totals forces.xlsx");
    fixtures::write_workbook(forces, fixtures::forces_workbook());
    const fs::path out = dir_->file("totals out.xlsx");
    pipeline::run_pipeline(input, forces, out, [](const std::string&) {});
    EXPECT_TRUE(checks::import_ready(out));
    // The totals row's "Total" is no load case: a result row naming it is a fault.
    testsupport::replace_cell(out, testsupport::sheet_part(out, RESULTS), "E2",
                              R"(<c r="E2" t="inlineStr"><is><t>Total</t></is></c>)");
    EXPECT_EQ(checks::import_findings(out), (Strings{"unknown-load-case ResultInternalForce1D E2",
                                                     "inline-text ResultInternalForce1D E2"}));
}

// A SAF workbook with results, all written by another program: rows on beams and ribs, for
// load cases and combinations.
fixtures::WorkbookSpec workbook_with_results(const std::optional<fixtures::Cell>& saf_version) {
    fixtures::WorkbookSpec spec = fixtures::saf_workbook();
    if (saf_version) {
        fixtures::SheetSpec model;
        model.name = "Model";
        model.rows = {{std::string("Name"), std::string("Tower")},
                      {std::string("SAF Version"), *saf_version},
                      {std::string("Source application"), std::string("RISA-3D")}};
        spec.sheets.insert(spec.sheets.begin(), model);
    }
    fixtures::SheetSpec results;
    results.name = RESULTS;
    results.table_name = "tblResultInternalForce1D";
    fixtures::Row header;
    for (const std::string& text : saf::result_headers()) header.emplace_back(text);
    const auto row = [](const char* on, const char* member, const char* result_for,
                        const char* load_case, const char* combination, double at, double index) {
        fixtures::Row cells{std::string(on), std::string(member), fixtures::Cell{},
                            std::string(result_for)};
        cells.push_back(*load_case ? fixtures::Cell{std::string(load_case)} : fixtures::Cell{});
        cells.push_back(*combination ? fixtures::Cell{std::string(combination)} : fixtures::Cell{});
        cells.insert(cells.end(), {fixtures::Cell{}, at, index, 1.5, -2.0, 0.0, 12.25, -0.5, 3.0});
        return cells;
    };
    results.rows = {header, row("On beam", "M1", "Load combination", "", "LComb1", 0.0, 1),
                    row("On beam", "M1", "Load combination", "", "LComb1", 4.0, 2),
                    row("On rib", "M2", "Load case", "LC1", "", 2.0, 1),
                    row("On beam", "M1", "Load case", "LC2", "", 0.0, 1)};
    spec.sheets.push_back(results);
    return spec;
}

TEST_F(ImportCheck, ResultsOfAnotherWriterPass) {
    const fs::path xlsx = dir_->file("other writer.xlsx");
    fixtures::write_workbook(xlsx, workbook_with_results(std::nullopt));
    EXPECT_TRUE(checks::import_ready(xlsx));
}

TEST_F(ImportCheck, ASafVersionBeforeResultsIsAWarningOnly) {
    struct Case {
        fixtures::Cell version;
        bool warned;
    };
    const std::vector<Case> cases = {{std::string("2.0.0"), true},
                                     {std::string("1.9"), true},
                                     {std::string("two"), true},
                                     {fixtures::Cell{}, true},
                                     {std::string("2.1.0"), false},
                                     {std::string("2.2"), false},
                                     {2.1, false},
                                     {std::string("10.0.0"), false}};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const fs::path xlsx = dir_->file("version " + std::to_string(i) + ".xlsx");
        fixtures::write_workbook(xlsx, workbook_with_results(cases[i].version));
        const std::vector<check::Finding> findings = check::check_import_readiness(xlsx);
        EXPECT_TRUE(check::ready_for_import(findings));
        if (!cases[i].warned) {
            EXPECT_TRUE(findings.empty()) << findings.front().message;
            continue;
        }
        EXPECT_EQ(checks::import_findings(xlsx), Strings{"saf-version Model B2"});
        ASSERT_EQ(findings.size(), 1u);
        EXPECT_EQ(findings[0].severity, check::Severity::warning);
        EXPECT_NE(findings[0].message.find("older than 2.1.0"), std::string::npos);
    }
}

TEST_F(ImportCheck, TheConversionKeepsTheVersionAndTheCheckWarns) {
    fixtures::WorkbookSpec spec = workbook_with_results(std::string("2.0.0"));
    spec.sheets.pop_back();  // the results come from the conversion
    const fs::path saf = dir_->file("saf 2.0.0.xlsx");
    const fs::path out = dir_->file("out 2.0.0.xlsx");
    fixtures::write_workbook(saf, spec);
    pipeline::run_pipeline(saf, dir_->file("forces.xlsx"), out, [](const std::string&) {});
    EXPECT_EQ(checks::import_findings(out), Strings{"saf-version Model B2"});
    SKIP_WITHOUT_OUTSIDE_READERS();
    EXPECT_EQ(checks::read_with_openpyxl(out).sheets.at("Model")[1],
              (Strings{"SAF Version", "2.0.0"}));
}

}  // namespace
