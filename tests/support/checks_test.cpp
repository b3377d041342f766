// The package checks must fail on each fault they are meant to catch: a good workbook passes,
// and every deliberately broken copy of it fails with a message naming the fault.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/fixtures.h"
#include "support/package_checks.h"
#include "support/package_edit.h"
#include "support/temp_dir.h"

namespace {

using Check = std::function<::testing::AssertionResult(const std::filesystem::path&)>;

struct TextEdit {
    std::string entry;
    std::string from;
    std::string to;
};

struct BrokenCase {
    std::string name;
    std::vector<TextEdit> edits;
    std::set<std::string> removed;             ///< entries dropped from the package
    std::map<std::string, std::string> added;  ///< entries added to the package
    Check check;
    std::string expected;      ///< part of the failure message
    bool only_edited = false;  ///< drop every entry but the edited ones (the
                               ///< schema check takes seconds per part)
};

// Sheet 4 is StructuralCurveMember (table 4, A1:M5); sheet 5 StructuralLoadGroup (table 5).
constexpr const char* MEMBER_TABLE = "xl/tables/table4.xml";
constexpr const char* MEMBER_SHEET = "xl/worksheets/sheet4.xml";
constexpr const char* GROUP_TABLE = "xl/tables/table5.xml";

std::vector<BrokenCase> broken_cases() {
    const Check consistent = checks::package_consistent;
    const Check valid = checks::validates_against_schemas;
    const Check spans = checks::tables_span_sheet_data;
    return {
        {"ref wider than its columns",
         {{MEMBER_TABLE, R"(ref="A1:M5" totals)", R"(ref="A1:N5" totals)"}},
         {},
         {},
         consistent,
         "14 columns wide but has 13 tableColumns"},
        {"column names equal but for case",
         {{MEMBER_TABLE, R"(name="Type")", R"(name="NAME")"}},
         {},
         {},
         consistent,
         "column name NAME twice"},
        {"column name differs from its header cell",
         {{MEMBER_TABLE, R"(name="Layer")", R"(name="Layers")"}},
         {},
         {},
         consistent,
         "column Layers under header cell M1 \"Layer\""},
        {"table without a data row",
         {{MEMBER_TABLE, R"(ref="A1:M5" totals)", R"(ref="A1:M1" totals)"},
          {MEMBER_TABLE, R"(<autoFilter ref="A1:M5"/>)", R"(<autoFilter ref="A1:M1"/>)"}},
         {},
         {},
         consistent,
         "has no data row"},
        {"autoFilter beyond the table",
         {{MEMBER_TABLE, R"(<autoFilter ref="A1:M5"/>)", R"(<autoFilter ref="A1:M9"/>)"}},
         {},
         {},
         consistent,
         "autoFilter A1:M9 outside ref A1:M5"},
        {"two tables of one name",
         {{GROUP_TABLE, R"(name="tblStructuralLoadGroup")", R"(name="TBLSTRUCTURALCURVEMEMBER")"}},
         {},
         {},
         consistent,
         "used by another table"},
        {"two tables of one id",
         {{GROUP_TABLE, R"(id="5")", R"(id="4")"}},
         {},
         {},
         consistent,
         "table id 4 twice"},
        {"table named like a defined name",
         {{GROUP_TABLE, R"(displayName="tblStructuralLoadGroup")", R"(displayName="ModelRange")"}},
         {},
         {},
         consistent,
         "clashes with a defined name"},
        {"worksheet children out of order",
         {{MEMBER_SHEET,
           R"(<dimension ref="A1:M5"/><sheetViews><sheetView workbookViewId="0"/></sheetViews>)",
           R"(<sheetViews><sheetView workbookViewId="0"/></sheetViews><dimension ref="A1:M5"/>)"}},
         {},
         {},
         consistent,
         "element dimension after sheetViews"},
        {"worksheet children out of order, for the schemas",
         {{MEMBER_SHEET,
           R"(<dimension ref="A1:M5"/><sheetViews><sheetView workbookViewId="0"/></sheetViews>)",
           R"(<sheetViews><sheetView workbookViewId="0"/></sheetViews><dimension ref="A1:M5"/>)"}},
         {},
         {},
         valid,
         "xl/worksheets/sheet4.xml",
         true},
        {"rows out of order",
         {{MEMBER_SHEET, R"(<row r="3" )", R"(<row r="1" )"}},
         {},
         {},
         consistent,
         "row 1 after row 2"},
        {"shared-string index beyond the table",
         {{MEMBER_SHEET, R"(<c r="A1" s="1" t="s"><v>0</v></c>)",
           R"(<c r="A1" s="1" t="s"><v>999</v></c>)"}},
         {},
         {},
         consistent,
         "refers to shared string 999"},
        {"relationship to an absent part",
         {},
         {"xl/tables/table8.xml"},
         {},
         consistent,
         "targets absent part xl/tables/table8.xml"},
        {"content type for an absent part",
         {},
         {"xl/tables/table8.xml"},
         {},
         consistent,
         "Override for absent part /xl/tables/table8.xml"},
        {"part without a content type",
         {},
         {},
         {{"xl/media/extra.bin", "bytes"}},
         consistent,
         "xl/media/extra.bin: no content type"},
        {"relationships of an absent part",
         {},
         {},
         {{"xl/worksheets/_rels/sheet99.xml.rels",
           R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"/>)"}},
         consistent,
         "relationships of absent part xl/worksheets/sheet99.xml"},
        {"sheet-scoped name beyond the sheets",
         {{"xl/workbook.xml", R"(localSheetId="7")", R"(localSheetId="8")"}},
         {},
         {},
         consistent,
         "scoped to sheet index 8 of 8"},
        {"two sheets of one name but for case",
         {{"xl/workbook.xml", R"(name="StructuralCurveAction")", R"(name="STRUCTURALMATERIAL")"}},
         {},
         {},
         consistent,
         "sheet name STRUCTURALMATERIAL twice"},
        {"part that is not XML",
         {{GROUP_TABLE, "</table>", "</tabl>"}},
         {},
         {},
         consistent,
         "xl/tables/table5.xml: not well-formed XML"},
        {"unknown element, for the schemas",
         {{GROUP_TABLE, "<autoFilter ", "<autoFiltre "}},
         {},
         {},
         valid,
         "xl/tables/table5.xml",
         true},
        {"table short of its sheet's data",
         {{MEMBER_TABLE, R"(ref="A1:M5" totals)", R"(ref="A1:M4" totals)"}},
         {},
         {},
         spans,
         "tblStructuralCurveMember spans A1:M4, the sheet's data A1:M5"},
    };
}

class PackageChecksTest : public ::testing::Test {
protected:
    void SetUp() override { fixtures::write_workbook(good_, fixtures::saf_workbook()); }
    testsupport::TempDir dir_;
    std::filesystem::path good_ = dir_.file("good.xlsx");
};

TEST_F(PackageChecksTest, GoodWorkbookPassesEveryCheck) {
    EXPECT_TRUE(checks::validates_against_schemas(good_));
    EXPECT_TRUE(checks::package_consistent(good_));
    EXPECT_TRUE(checks::all_text_cells_shared(good_));
    EXPECT_TRUE(checks::tables_span_sheet_data(good_));
}

TEST_F(PackageChecksTest, EachBrokenPackageFailsItsCheck) {
    for (const auto& broken : broken_cases()) {
        SCOPED_TRACE(broken.name);
        const auto path = dir_.file(broken.name + ".xlsx");
        std::filesystem::copy_file(good_, path);
        for (const auto& edit : broken.edits)
            testsupport::edit_entry_text(path, edit.entry, edit.from, edit.to);
        auto removed = broken.removed;
        if (broken.only_edited) {
            for (const auto& name : checks::entry_names(path)) removed.insert(name);
            for (const auto& edit : broken.edits) removed.erase(edit.entry);
        }
        testsupport::edit_package(path, broken.added, removed);

        const auto result = broken.check(path);
        EXPECT_FALSE(result);
        EXPECT_NE(std::string(result.message()).find(broken.expected), std::string::npos)
            << result.message();
    }
}

TEST_F(PackageChecksTest, InlineStringsAreFound) {
    const auto path = dir_.file("inline.xlsx");
    auto spec = fixtures::saf_workbook();
    for (auto& sheet : spec.sheets) sheet.table_name.clear();
    spec.constant_memory = true;
    fixtures::write_workbook(path, spec);

    const auto result = checks::all_text_cells_shared(path);
    EXPECT_FALSE(result);
    EXPECT_NE(std::string(result.message())
                  .find("StructuralMaterial (xl/worksheets/sheet1.xml): inline string in cell A1"),
              std::string::npos)
        << result.message();
    // Inline strings are valid SpreadsheetML: only the shared-string check objects to them.
    EXPECT_TRUE(checks::package_consistent(path));
    EXPECT_TRUE(checks::validates_against_schemas(path));
}

TEST_F(PackageChecksTest, TableOverHeaderOnlySheetSpansOneEmptyRow) {
    const auto path = dir_.file("header only.xlsx");
    fixtures::SheetSpec sheet;
    sheet.name = "Empty";
    sheet.rows = {{std::string("Name"), std::string("Value")}};
    sheet.table_name = "tblEmpty";
    fixtures::WorkbookSpec spec;
    spec.sheets.push_back(sheet);
    fixtures::write_workbook(path, spec);
    EXPECT_TRUE(checks::tables_span_sheet_data(path));
    EXPECT_TRUE(checks::package_consistent(path));
}

// EXPECT_NONFATAL_FAILURE cannot see local variables.
std::filesystem::path refused_path;

TEST_F(PackageChecksTest, OpenpyxlRefusalFailsTheTest) {
    refused_path = dir_.file("not a workbook.xlsx");
    testsupport::write_bytes(refused_path, "PK but not a zip");
    EXPECT_NONFATAL_FAILURE(checks::read_with_openpyxl(refused_path), "openpyxl refused");
}

TEST_F(PackageChecksTest, LibreOfficeConvertsEverySheet) {
    if (!checks::libreoffice_available()) GTEST_SKIP() << "LibreOffice is not installed";
    const auto csv =
        checks::convert_with_libreoffice(good_, {"StructuralMaterial", "StructuralCurveMember"});
    ASSERT_EQ(csv.size(), 2u);
    EXPECT_TRUE(csv.at("StructuralMaterial").starts_with("Name,Type,Quality,"));
    EXPECT_NE(csv.at("StructuralMaterial").find("S355,Steel,S355,7850,210000,0.3,80769.23"),
              std::string::npos);
    EXPECT_NE(csv.at("StructuralCurveMember").find("M4,Beam,CS1"), std::string::npos);
}

std::filesystem::path truncated_path;

TEST_F(PackageChecksTest, LibreOfficeRefusalFailsTheTest) {
    if (!checks::libreoffice_available()) GTEST_SKIP() << "LibreOffice is not installed";
    truncated_path = dir_.file("truncated.xlsx");
    testsupport::write_bytes(truncated_path, testsupport::read_bytes(good_).substr(0, 3000));
    EXPECT_NONFATAL_FAILURE(
        checks::convert_with_libreoffice(truncated_path, {"StructuralMaterial"}),
        "LibreOffice could not convert");
}

TEST_F(PackageChecksTest, EntryNamesAndTextReadTheArchive) {
    const auto names = checks::entry_names(good_);
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names.front(), "[Content_Types].xml");
    EXPECT_NE(std::find(names.begin(), names.end(), "xl/tables/table4.xml"), names.end());
    EXPECT_NE(checks::entry_text(good_, "xl/tables/table4.xml")
                  .find(R"(name="tblStructuralCurveMember")"),
              std::string::npos);
    EXPECT_THROW(
        {
            try {
                checks::entry_text(good_, "xl/missing.xml");
            } catch (const std::runtime_error& error) {
                EXPECT_NE(std::string(error.what()).find("has no entry xl/missing.xml"),
                          std::string::npos);
                throw;
            }
        },
        std::runtime_error);
}

TEST_F(PackageChecksTest, EditingAPackageKeepsEntryOrder) {
    const auto before = checks::entry_names(good_);
    testsupport::edit_entry_text(good_, GROUP_TABLE, R"(name="Relation")", R"(name="Relation")");
    testsupport::edit_package(good_, {{"xl/extra.xml", "<x/>"}}, {"docProps/app.xml"});
    auto expected = before;
    std::erase(expected, "docProps/app.xml");
    expected.push_back("xl/extra.xml");
    EXPECT_EQ(checks::entry_names(good_), expected);
    EXPECT_THROW(testsupport::edit_entry_text(good_, GROUP_TABLE, "no such text", "x"),
                 std::runtime_error);
}

}  // namespace
