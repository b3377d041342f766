#include "saf/tables.h"

#include <gtest/gtest.h>

#include "common/format.h"
#include "saf_workbooks.h"
#include "support/package_checks.h"
#include "support/package_edit.h"
#include "xlsx/errors.h"

namespace {

using fixtures::Row;

TEST(RefForRange, ColumnLettersAreBijectiveBase26) {
    struct Case {
        std::uint32_t column;
        std::uint32_t row;
        std::string expected;
    };
    const Case cases[] = {
        {1, 1, "A1:A1"},      {1, 7, "A1:A7"},
        {26, 5, "A1:Z5"},     {27, 5, "A1:AA5"},
        {52, 2, "A1:AZ2"},    {53, 2, "A1:BA2"},
        {702, 3, "A1:ZZ3"},   {703, 3, "A1:AAA3"},
        {15, 321, "A1:O321"}, {16384, 1048576, "A1:XFD1048576"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(saf::detail::ref_for_range(c.column, c.row), c.expected);
    }
}

TEST(TableRefForExtent, ReachesAtLeastOneDataRowBelowTheHeader) {
    struct Case {
        xlsx::Extent extent;
        std::string expected;
    };
    const Case cases[] = {
        {{1, 15}, "A1:O2"}, {{2, 15}, "A1:O2"}, {{400, 15}, "A1:O400"},
        {{0, 0}, "A1:A2"},  {{1, 1}, "A1:A2"},  {{9, 703}, "A1:AAA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(saf::table_ref_for_extent(c.extent), c.expected);
    }
}

TEST(EnsureTable, WrapsTheSheetExtentInATableWithTheStandardStyle) {
    testsupport::TempDir dir;
    xlsx::Workbook wb = saftest::load_sheets(dir, {saftest::sheet("First", {{"x"}})});
    xlsx::Worksheet& sheet = wb.create_sheet("Data");
    sheet.append_row({std::string("A"), std::string("B"), std::string("C")});
    sheet.append_row({1.0, 2.0, 3.0});
    sheet.append_row({4.0, {}, std::string("six")});

    saf::ensure_table(sheet, "tblData");

    ASSERT_EQ(sheet.tables().size(), 1u);
    EXPECT_EQ(sheet.tables()[0]->name(), "tblData");
    EXPECT_EQ(sheet.tables()[0]->display_name(), "tblData");
    EXPECT_EQ(sheet.tables()[0]->ref(), "A1:C3");

    const std::filesystem::path saved = saftest::save(wb, dir);
    SKIP_WITHOUT_OUTSIDE_READERS();
    EXPECT_EQ(checks::read_with_openpyxl(saved).table_refs,
              (std::map<std::string, std::string>{{"tblData", "A1:C3"}}));
    std::string table_xml;
    for (const std::string& entry : checks::entry_names(saved)) {
        if (entry.starts_with("xl/tables/")) table_xml += checks::entry_text(saved, entry);
    }
    EXPECT_NE(table_xml.find("TableStyleMedium2"), std::string::npos) << table_xml;
    EXPECT_TRUE(checks::package_consistent(saved));
}

class Resync : public ::testing::Test {
protected:
    testsupport::TempDir dir_;
};

TEST_F(Resync, StretchesEveryTableOverItsSheetAndCountsEachOnce) {
    xlsx::Workbook wb = saftest::load_sheets(
        dir_,
        {saftest::sheet("StructuralLoadCase",
                        {{"Name", "Description"}, {"LC1", "Dead"}, {"LC2", "Live"}},
                        "tblStructuralLoadCase"),
         saftest::sheet("NoTable", {{"a", "b"}, {1.0, 2.0}}),
         saftest::sheet("StructuralLoadGroup",
                        {{"Name", "Load group type", "Relation"}, {"LG1", "Permanent", "Standard"}},
                        "tblStructuralLoadGroup"),
         saftest::sheet("Sections", {{"Title"}, {"LC", "Member"}, {1.0, "M1"}}, "tblSections", 1)});
    xlsx::Worksheet& cases = wb.sheet("StructuralLoadCase");
    for (int k = 3; k <= 400 - 1; ++k)
        cases.append_row({"LC" + std::to_string(k), std::string("x")});

    EXPECT_EQ(saf::resync_existing_tables(wb), 3u);

    EXPECT_EQ(cases.tables().at(0)->ref(), "A1:B400");
    EXPECT_EQ(wb.sheet("StructuralLoadGroup").tables().at(0)->ref(), "A1:C2");
    // A table that does not start at A1 is not ours to move: it keeps its range.
    EXPECT_EQ(wb.sheet("Sections").tables().at(0)->ref(), "A2:B3");

    // Unchanged tables stay unchanged on a second pass; the count is the same.
    EXPECT_EQ(saf::resync_existing_tables(wb), 3u);
    const std::filesystem::path saved = saftest::save(wb, dir_);
    const std::map<std::string, std::string> expected{{"tblStructuralLoadCase", "A1:B400"},
                                                      {"tblStructuralLoadGroup", "A1:C2"},
                                                      {"tblSections", "A2:B3"}};
    EXPECT_TRUE(checks::package_consistent(saved));
    SKIP_WITHOUT_OUTSIDE_READERS();
    EXPECT_EQ(checks::read_with_openpyxl(saved).table_refs, expected);
}

TEST_F(Resync, WorkbookWithoutTablesCountsZero) {
    xlsx::Workbook wb = saftest::load_sheets(
        dir_, {saftest::sheet("One", {{"a"}, {1.0}}), saftest::sheet("Two", {{"b"}})});
    EXPECT_EQ(saf::resync_existing_tables(wb), 0u);
}

// A ref that is there but no range of the sheet (beyond XFD or row 1048576, corners the wrong
// way round, one corner alone, as the import check also finds it) makes a workbook that Excel
// refuses: the load refuses it, naming file, part and ref.
TEST_F(Resync, TableRangeOutsideTheSheetIsRefusedAtTheLoad) {
    for (const std::string ref : {"Loads", "A1:XFE3", "A1:B1048577", "B3:A1", "A3:B1", "B2"}) {
        SCOPED_TRACE(ref);
        const testsupport::TempDir dir;
        const std::filesystem::path input = dir.file("input.xlsx");
        fixtures::WorkbookSpec spec;
        spec.sheets = {
            saftest::sheet("Loads", {{"Name", "Value"}, {"LC1", 1.0}, {"LC2", 2.0}}, "tblLoads")};
        fixtures::write_workbook(input, spec);
        testsupport::edit_entry_text(input, "xl/tables/table1.xml", " ref=\"A1:B3\"",
                                     " ref=\"" + ref + "\"");
        try {
            xlsx::Workbook::load(input).worksheets();
            ADD_FAILURE() << "the load took the table";
        } catch (const xlsx::FormatError& error) {
            const std::string message = error.what();
            for (const std::string& part :
                 {corvenna::path_text(input), std::string("xl/tables/table1.xml"),
                  "'" + ref + "' is no range of the sheet"}) {
                EXPECT_NE(message.find(part), std::string::npos) << message;
            }
        }
    }
}

TEST_F(Resync, TableWithoutRangeIsSkippedUncountedAndKeptAsItWas) {
    const struct {
        const char* what;
        std::string ref_attribute;  ///< what replaces ref="A1:B3" in the first table's part
    } CASES[] = {
        {"no ref", ""},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.what);
        const testsupport::TempDir dir;
        const std::filesystem::path input = dir.file("input.xlsx");
        fixtures::WorkbookSpec spec;
        spec.sheets = {
            saftest::sheet("Loads", {{"Name", "Value"}, {"LC1", 1.0}, {"LC2", 2.0}}, "tblLoads"),
            saftest::sheet("Groups", {{"Name"}, {"G1"}}, "tblGroups")};
        fixtures::write_workbook(input, spec);
        testsupport::edit_entry_text(input, "xl/tables/table1.xml", " ref=\"A1:B3\"",
                                     c.ref_attribute);
        const std::string broken_part = checks::entry_text(input, "xl/tables/table1.xml");
        xlsx::Workbook wb = xlsx::Workbook::load(input);
        wb.sheet("Loads").append_row({std::string("LC3"), 3.0});
        wb.sheet("Groups").append_row({std::string("G2")});

        EXPECT_EQ(saf::resync_existing_tables(wb), 1u);
        EXPECT_EQ(wb.sheet("Groups").tables().at(0)->ref(), "A1:A3");
        const std::filesystem::path saved = saftest::save(wb, dir);
        EXPECT_EQ(checks::entry_text(saved, "xl/tables/table1.xml"), broken_part);
    }
}

TEST_F(Resync, TableGainsTheColumnsItsSheetGained) {
    xlsx::Workbook wb =
        saftest::load_sheets(dir_, {saftest::sheet("Loads", {{"Name"}, {"LC1"}}, "tblLoads")});
    xlsx::Worksheet& sheet = wb.sheet("Loads");
    sheet.append_row({std::string("LC2"), {}, std::string("wide")});
    EXPECT_EQ(saf::resync_existing_tables(wb), 1u);
    EXPECT_EQ(sheet.tables().at(0)->ref(), "A1:C3");
}

}  // namespace

namespace {

// A load case sheet whose table ends in a totals row, as libxlsxwriter writes it: header in row
// 1, LC1 and LC2 in rows 2 and 3, "Total" and a count of the descriptions in row 4.
fixtures::SheetSpec load_cases_with_totals_row() {
    fixtures::SheetSpec sheet = saftest::sheet(
        "StructuralLoadCase", {{"Name", "Description"}, {"LC1", "Dead"}, {"LC2", "Live"}},
        "tblStructuralLoadCase");
    sheet.totals_row = true;
    return sheet;
}

TEST(AppendDataRow, GoesAboveATotalsRowWhichStaysTheTablesLastRow) {
    testsupport::TempDir dir;
    xlsx::Workbook wb = saftest::load_sheets(dir, {load_cases_with_totals_row()});
    xlsx::Worksheet& cases = wb.sheet("StructuralLoadCase");
    ASSERT_EQ(cases.tables().at(0)->totals_row_count(), 1u);
    ASSERT_EQ(cases.tables().at(0)->ref(), "A1:B4");
    const std::optional<std::string> total_formula = cases.formula(4, 2);
    ASSERT_TRUE(total_formula.has_value());

    saf::append_data_row(cases, {std::string("LComb1"), std::string("1.2*LC1")});
    saf::append_data_row(cases, {std::string("LComb2"), {}});
    EXPECT_EQ(saf::resync_existing_tables(wb), 1u);

    const std::vector<std::vector<std::string>> expected = {
        {"Name", "Description"}, {"LC1", "Dead"}, {"LC2", "Live"},
        {"LComb1", "1.2*LC1"},   {"LComb2", ""},  {"Total", "=" + *total_formula}};
    EXPECT_EQ(saftest::sheet_texts(cases), expected);
    EXPECT_EQ(cases.tables().at(0)->ref(), "A1:B6");
    EXPECT_EQ(cases.formula(6, 2), total_formula);

    const std::filesystem::path saved = saftest::save(wb, dir);
    xlsx::Workbook reloaded = xlsx::Workbook::load(saved);
    EXPECT_EQ(saftest::sheet_texts(reloaded.sheet("StructuralLoadCase")), expected);
    const std::string table_xml = checks::entry_text(saved, "xl/tables/table1.xml");
    EXPECT_NE(table_xml.find(R"(ref="A1:B6")"), std::string::npos) << table_xml;
    // The filter covers the header and data rows, not the totals row.
    EXPECT_NE(table_xml.find(R"(<autoFilter ref="A1:B5")"), std::string::npos) << table_xml;
    EXPECT_NE(table_xml.find(R"(totalsRowCount="1")"), std::string::npos) << table_xml;
    EXPECT_TRUE(checks::package_consistent(saved));
    SKIP_WITHOUT_OUTSIDE_READERS();
    const checks::OpenpyxlView view = checks::read_with_openpyxl(saved);
    EXPECT_EQ(view.table_refs.at("tblStructuralLoadCase"), "A1:B6");
    EXPECT_EQ(view.sheets.at("StructuralLoadCase").back().front(), "Total");
}

TEST(AppendDataRow, WithoutATotalsRowAtTheFootAppendsBelowTheLastRow) {
    testsupport::TempDir dir;
    fixtures::SheetSpec stale = load_cases_with_totals_row();
    stale.name = "Stale";
    stale.table_name = "tblStale";
    xlsx::Workbook wb = saftest::load_sheets(
        dir, {saftest::sheet("Plain", {{"Name"}, {"LC1"}}, "tblPlain"), stale});
    // A value below the table: its totals row is not the sheet's last row, so nothing moves.
    wb.sheet("Stale").set_value(6, 1, std::string("note"));

    saf::append_data_row(wb.sheet("Plain"), {std::string("LComb1")});
    saf::append_data_row(wb.sheet("Stale"), {std::string("LComb1")});

    EXPECT_EQ(saftest::sheet_texts(wb.sheet("Plain")),
              (std::vector<std::vector<std::string>>{{"Name"}, {"LC1"}, {"LComb1"}}));
    const auto stale_rows = saftest::sheet_texts(wb.sheet("Stale"));
    ASSERT_EQ(stale_rows.size(), 7u);
    EXPECT_EQ(stale_rows[3].front(), "Total");
    EXPECT_EQ(stale_rows[5].front(), "note");
    EXPECT_EQ(stale_rows[6].front(), "LComb1");
}

}  // namespace
