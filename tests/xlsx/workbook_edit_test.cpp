// Edits of a loaded workbook and what the saved package holds afterwards: the extent rule,
// appended rows, deleted and created sheets, tables and streamed rows.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/fixtures.h"
#include "support/literal_package.h"
#include "support/package_checks.h"
#include "support/package_edit.h"
#include "support/temp_dir.h"
#include "xlsx/errors.h"
#include "xlsx/rows/cell_ref.h"
#include "xlsx/rows/cell_xml.h"
#include "xlsx/rows/row_reader.h"
#include "xlsx/workbook.h"

namespace {

using corvenna::CellValue;
using testsupport::TempDir;

// The start is searched without its closing bracket so that a tag with attributes is found too,
// and 12 is the length of the end tag. An element closed in itself has no end tag and takes the
// fallback, which returns the whole part so that a failed comparison shows it.
std::string sheet_data_of(const std::string& sheet_xml) {
    const auto begin = sheet_xml.find("<sheetData");
    const auto end = sheet_xml.find("</sheetData>");
    if (begin == std::string::npos || end == std::string::npos)
        return "(no sheetData) " + sheet_xml;
    return sheet_xml.substr(begin, end + 12 - begin);
}

// Compares exactly, including case, which the test of parts stored in another case depends on.
bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

::testing::AssertionResult holds(const std::string& text, const std::string& part) {
    // Returning an assertion result instead of a bool puts the searched text into the failure
    // message.
    if (text.find(part) != std::string::npos) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "'" << part << "' not in:\n" << text;
}

// Rows 1-2 hold values; row 3 carries only formatting and row 4 only a height.
const std::string FORMATTED_TAIL = literal::worksheet(
    R"(<row r="1"><c r="A1" t="inlineStr"><is><t>Name</t></is></c><c r="B1" t="inlineStr"><is><t>Value</t></is></c></row>)"
    R"(<row r="2"><c r="A2" t="inlineStr"><is><t>a</t></is></c><c r="B2"><v>1</v></c></row>)"
    R"(<row r="3" spans="1:2" s="2" customFormat="1"><c r="A3" s="2"/><c r="B3" s="2"/><c r="C3" t="inlineStr" s="2"><is><t></t></is></c></row>)"
    R"(<row r="4" ht="30" customHeight="1"/>)");

TEST(Extent, CountsValuesOnlyAndAppendFillsTheFormattedRowBelow) {
    TempDir dir;
    const auto in = dir.file("in.xlsx");
    const auto out = dir.file("out.xlsx");
    literal::write_package(in, literal::one_sheet_workbook(FORMATTED_TAIL));
    auto book = xlsx::Workbook::load(in);
    xlsx::Worksheet& sheet = book.sheet("Data");
    // Rows 3 and 4 hold a style, an empty text and a height but no value, so the extent ends at
    // row 2.
    EXPECT_EQ(sheet.extent(), (xlsx::Extent{2, 2}));

    // Goes to the row after the extent, row 3, which already exists with formatting. Its cells are
    // filled in place and keep style 2.
    sheet.append_row({std::string("b"), 2.5});
    EXPECT_EQ(sheet.extent(), (xlsx::Extent{3, 2}));
    // Empty values write no cell: row 4 gets B4 and D4 and keeps its height, and the extent widens
    // to column 4.
    sheet.append_row({CellValue(), true, CellValue(), std::int64_t{4}});
    EXPECT_EQ(sheet.extent(), (xlsx::Extent{4, 4}));
    sheet.append_row({CellValue(), CellValue()});  // nothing to write: the extent stays
    EXPECT_EQ(sheet.extent(), (xlsx::Extent{4, 4}));
    book.save(out);

    const std::string xml = checks::entry_text(out, "xl/worksheets/sheet1.xml");
    // Row 3 lost its spans when it was filled, and C3 beyond the new values keeps its styled empty
    // text.
    EXPECT_EQ(
        sheet_data_of(xml),
        R"(<sheetData><row r="1"><c r="A1" t="inlineStr"><is><t>Name</t></is></c><c r="B1" t="inlineStr"><is><t>Value</t></is></c></row>)"
        R"(<row r="2"><c r="A2" t="inlineStr"><is><t>a</t></is></c><c r="B2"><v>1</v></c></row>)"
        R"(<row r="3" s="2" customFormat="1"><c r="A3" s="2" t="inlineStr"><is><t>b</t></is></c><c r="B3" s="2"><v>2.5</v></c><c r="C3" s="2" t="inlineStr"><is><t></t></is></c></row>)"
        R"(<row r="4" ht="30" customHeight="1"><c r="B4" t="b"><v>1</v></c><c r="D4"><v>4</v></c></row></sheetData>)");
    // The fixture's dimension said A1 alone; the save recomputes it from the extent.
    EXPECT_TRUE(holds(xml, R"(<dimension ref="A1:D4"/>)"));
    // The checks that need no outside reader stand above this line, so they have run before the
    // test can be skipped.
    SKIP_WITHOUT_OUTSIDE_READERS();
    EXPECT_TRUE(checks::validates_against_schemas(out));
}

TEST(Cells, CellsOutOfOrderAreSavedInOrder) {
    TempDir dir;
    const auto in = dir.file("in.xlsx");
    const auto out = dir.file("out.xlsx");
    literal::write_package(
        in,
        literal::one_sheet_workbook(literal::worksheet(
            R"(<row r="1"><c r="A1"><v>0</v></c></row><row r="2"><c r="C2"><v>3</v></c><c r="A2"><v>1</v></c></row>)")));
    auto book = xlsx::Workbook::load(in);
    // C2 stands before A2 in the file, so the last column has to be the largest one of the row and
    // not that of its last cell.
    EXPECT_EQ(book.sheet("Data").extent(), (xlsx::Extent{2, 3}));
    book.save(out);
    EXPECT_EQ(
        sheet_data_of(checks::entry_text(out, "xl/worksheets/sheet1.xml")),
        R"(<sheetData><row r="1"><c r="A1"><v>0</v></c></row><row r="2"><c r="A2"><v>1</v></c><c r="C2"><v>3</v></c></row></sheetData>)");
    // The streaming reader reads the saved copy alike.
    std::vector<std::uint32_t> rows;
    xlsx::read_sheet_rows(out, "Data", [&](std::uint32_t row, std::span<const xlsx::StreamCell>) {
        rows.push_back(row);
    });
    EXPECT_EQ(rows, (std::vector<std::uint32_t>{1, 2}));
}

TEST(Extent, ReadsWhatTheSheetHoldsNotWhatItsDimensionClaims) {
    TempDir dir;
    const auto in = dir.file("in.xlsx");
    std::string sheet = literal::worksheet(R"(<row r="7"><c r="C7"><v>1</v></c></row>)");
    // 21 is the length of the replaced dimension element. The new one claims the whole grid of a
    // sheet although C7 is the single cell.
    sheet.replace(sheet.find(R"(<dimension ref="A1"/>)"), 21,
                  R"(<dimension ref="A1:XFD1048576"/>)");
    literal::write_package(in, literal::one_sheet_workbook(sheet));
    auto book = xlsx::Workbook::load(in);
    EXPECT_EQ(book.sheet("Data").extent(), (xlsx::Extent{7, 3}));
    // Rows 6 and 7 come back, both as wide as the extent: the absent row 6 is three empty values,
    // and row 7 has its number in the third place. A start below the last row gives an empty list
    // instead of an error.
    const auto rows = book.sheet("Data").rows_from(6);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (std::vector<CellValue>(3)));
    EXPECT_EQ(rows[1], (std::vector<CellValue>{CellValue(), CellValue(), std::int64_t{1}}));
    EXPECT_TRUE(book.sheet("Data").rows_from(8).empty());
}

TEST(Cells, SetValueAndFormulaCells) {
    TempDir dir;
    const auto in = dir.file("in.xlsx");
    const auto out = dir.file("out.xlsx");
    fixtures::write_workbook(in, fixtures::saf_workbook());
    auto book = xlsx::Workbook::load(in);
    xlsx::Worksheet& material = book.sheet("StructuralMaterial");
    // G2 is a formula with a cached result; its value is the formula as a user writes it.
    EXPECT_EQ(material.value(2, 7), CellValue(std::string("=E2/(2*(1+F2))")));
    // The formula comes without the equals sign that value() puts in front, and a cell with a
    // plain number gives nullopt.
    EXPECT_EQ(material.formula(2, 7), "E2/(2*(1+F2))");
    EXPECT_EQ(material.formula(2, 6), std::nullopt);
    EXPECT_EQ(material.value(2, 4), CellValue(std::int64_t{7850}));
    // Reading far outside the extent gives an empty value, whereas the writes below with
    // impossible positions throw.
    EXPECT_EQ(material.value(99, 99), CellValue());

    xlsx::Worksheet& members = book.sheet("StructuralCurveMember");
    const auto headers = members.header_cells();
    ASSERT_FALSE(headers.empty());
    EXPECT_EQ(headers.front().column, 1u);
    EXPECT_EQ(headers.front().value, CellValue(std::string("Name")));
    // The headers reach across the full width of the extent, one entry for each column.
    EXPECT_EQ(headers.size(), members.extent().last_column);
    members.set_value(2, 1, std::string("M1 renamed"));
    // Rows and columns count from 1, so row 0 is refused; 16385 is one more than the 16384 columns
    // of a sheet.
    EXPECT_THROW(members.set_value(0, 1, std::int64_t{1}), xlsx::FormatError);
    EXPECT_THROW(members.set_value(1, 16385, std::int64_t{1}), xlsx::FormatError);
    book.save(out);

    SKIP_WITHOUT_OUTSIDE_READERS();
    const auto view = checks::read_with_openpyxl(out);
    // The outside view counts from zero: [1][0] is row 2, column 1.
    EXPECT_EQ(view.sheets.at("StructuralCurveMember")[1][0], "M1 renamed");
    EXPECT_EQ(view.sheets.at("StructuralMaterial")[1][6], "=E2/(2*(1+F2))");
    // The second argument asks for the cached results instead of the formulas. The result of G2
    // must survive a save in which another sheet was edited.
    const auto cached = checks::read_with_openpyxl(out, true);
    EXPECT_EQ(cached.sheets.at("StructuralMaterial")[1][6], "80769.23076923077");
}

// The SAF fixture with a calculation chain and the last sheet active, as Excel leaves it.
void write_saf_with_excel_traces(const std::filesystem::path& path) {
    // The chain is added in the three places a package needs for a part: the part itself, the
    // workbook's relationship to it and its content type. A test for its removal has to look in
    // all three.
    fixtures::write_workbook(path, fixtures::saf_workbook());
    testsupport::edit_package(
        path, {{"xl/calcChain.xml", R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<calcChain xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><c r="G2" i="1"/></calcChain>)"}});
    testsupport::edit_entry_text(
        path, "xl/_rels/workbook.xml.rels", "</Relationships>",
        R"(<Relationship Id="rId99" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/calcChain" Target="calcChain.xml"/></Relationships>)");
    testsupport::edit_entry_text(
        path, "[Content_Types].xml", "</Types>",
        R"(<Override PartName="/xl/calcChain.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml"/></Types>)");
    // Both attributes count sheets from zero, so with eight sheets 7 is the last and 6 the one
    // before it. Deleting these two leaves both pointing past the end.
    testsupport::edit_entry_text(path, "xl/workbook.xml", "<workbookView ",
                                 R"(<workbookView activeTab="7" firstSheet="6" )");
}

TEST(Cells, OverwritingAFormulaDropsTheCalculationChain) {
    TempDir dir;
    const auto in = dir.file("in.xlsx");
    const auto out = dir.file("out.xlsx");
    write_saf_with_excel_traces(in);
    auto book = xlsx::Workbook::load(in);
    // G2 is the cell the added chain lists. Once it holds a plain number, the chain would name a
    // cell without a formula.
    book.sheet("StructuralMaterial").set_value(2, 7, 80000.0);
    book.save(out);
    EXPECT_FALSE(contains(checks::entry_names(out), "xl/calcChain.xml"));
    EXPECT_EQ(checks::entry_text(out, "[Content_Types].xml").find("calcChain"), std::string::npos);
    EXPECT_EQ(checks::entry_text(out, "xl/_rels/workbook.xml.rels").find("calcChain"),
              std::string::npos);
    // A whole double is written with its decimal point, so that it reads back as a double and not
    // as an integer.
    EXPECT_TRUE(holds(checks::entry_text(out, "xl/worksheets/sheet1.xml"),
                      R"(<c r="G2"><v>80000.0</v></c>)"));
}

TEST(DeleteSheet, LeavesNoTraceOfTheSheet) {
    TempDir dir;
    const auto in = dir.file("in.xlsx");
    const auto out = dir.file("out.xlsx");
    write_saf_with_excel_traces(in);
    // libxlsxwriter numbers sheet and table parts in sheet order; the last two sheets are
    // StructuralLoadCombination (7) and StructuralCurveAction (8, with the scoped name).
    ASSERT_TRUE(holds(checks::entry_text(in, "xl/worksheets/_rels/sheet8.xml.rels"),
                      "../tables/table8.xml"));
    // Preconditions on the fixture: if the parts were numbered differently, the checks for missing
    // names below would pass without testing anything.
    ASSERT_TRUE(holds(checks::entry_text(in, "xl/workbook.xml"), R"(localSheetId="7")"));

    auto book = xlsx::Workbook::load(in);
    book.delete_sheet("StructuralCurveAction");
    book.delete_sheet("StructuralLoadCombination");
    EXPECT_FALSE(book.has_sheet("StructuralLoadCombination"));
    EXPECT_EQ(book.sheet_names().size(), 6u);
    // The sheet is gone from the book at once and not first at the save, so deleting it again
    // fails as for an unknown name.
    EXPECT_THROW(book.delete_sheet("StructuralLoadCombination"), xlsx::FormatError);
    book.save(out);

    const auto entries = checks::entry_names(out);
    // For each part that must go, the package, the content types and the workbook's relationships
    // are searched, because a mention left in one of them would point to nothing.
    for (const char* gone : {"xl/worksheets/sheet7.xml", "xl/worksheets/sheet8.xml",
                             "xl/worksheets/_rels/sheet7.xml.rels",
                             "xl/worksheets/_rels/sheet8.xml.rels", "xl/tables/table7.xml",
                             "xl/tables/table8.xml", "xl/calcChain.xml", "xl/sharedStrings.xml"}) {
        EXPECT_FALSE(contains(entries, gone)) << gone;
        // Just the file name is compared, since content types name parts by their full path and
        // relationships by a relative one.
        const std::string name = std::string(gone).substr(std::string(gone).rfind('/') + 1);
        EXPECT_EQ(checks::entry_text(out, "[Content_Types].xml").find(name), std::string::npos)
            << name;
        EXPECT_EQ(checks::entry_text(out, "xl/_rels/workbook.xml.rels").find(name),
                  std::string::npos)
            << name;
    }
    // The table of the sixth sheet, the neighbour of the deleted ones, must not go with them.
    EXPECT_TRUE(contains(entries, "xl/tables/table6.xml"));
    const std::string workbook = checks::entry_text(out, "xl/workbook.xml");
    EXPECT_EQ(workbook.find("LocalRange"), std::string::npos);
    EXPECT_EQ(workbook.find("StructuralCurveAction"), std::string::npos);
    // Six sheets remain with indexes 0 to 5, so the active tab 7 and the first visible tab 6 are
    // both brought down to 5.
    EXPECT_TRUE(holds(workbook, R"(<workbookView activeTab="5" firstSheet="5" )"));
    EXPECT_TRUE(holds(workbook, R"(<definedName name="ModelRange">)"));
    // The document properties no longer list the sheets or the name scoped to one.
    const std::string app = checks::entry_text(out, "docProps/app.xml");
    // The vector has four entries because each heading is a pair of label and count: 6 worksheets
    // and 1 named range. The list of titles further down therefore has 7 entries.
    EXPECT_TRUE(holds(
        app,
        R"(<HeadingPairs><vt:vector size="4" baseType="variant"><vt:variant><vt:lpstr>Worksheets</vt:lpstr></vt:variant><vt:variant><vt:i4>6</vt:i4></vt:variant><vt:variant><vt:lpstr>Named Ranges</vt:lpstr></vt:variant><vt:variant><vt:i4>1</vt:i4></vt:variant></vt:vector></HeadingPairs>)"));
    EXPECT_TRUE(holds(app, R"(<vt:vector size="7" baseType="lpstr">)"));
    EXPECT_TRUE(holds(
        app,
        R"(<vt:lpstr>StructuralLoadCase</vt:lpstr><vt:lpstr>ModelRange</vt:lpstr></vt:vector>)"));

    EXPECT_TRUE(checks::package_consistent(out));
    SKIP_WITHOUT_OUTSIDE_READERS();
    EXPECT_TRUE(checks::validates_against_schemas(out));
    const auto view = checks::read_with_openpyxl(out);
    EXPECT_EQ(view.sheet_names, book.sheet_names());
    EXPECT_EQ(view.table_refs.count("tblStructuralLoadCombination"), 0u);
    EXPECT_EQ(view.table_refs.count("tblStructuralLoadCase"), 1u);
}

TEST(DeleteSheet, KeepsPartsOtherSheetsStillUse) {
    TempDir dir;
    const auto in = dir.file("in.xlsx");
    const auto out = dir.file("out.xlsx");
    fixtures::write_workbook(in, fixtures::saf_workbook());
    // Sheet 2 also points at sheet 1's table part (no writer does this for tables, but shared
    // images and printer settings are linked this way).
    testsupport::edit_entry_text(
        in, "xl/worksheets/_rels/sheet2.xml.rels", "</Relationships>",
        R"(<Relationship Id="rId42" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="../tables/table1.xml"/></Relationships>)");
    // Deleting sheet 1 removes its own part and relationships, but the table part is still the
    // target of sheet 2's relationship, so removing it would leave that link dangling.
    auto book = xlsx::Workbook::load(in);
    book.delete_sheet("StructuralMaterial");
    book.save(out);
    const auto entries = checks::entry_names(out);
    EXPECT_FALSE(contains(entries, "xl/worksheets/sheet1.xml"));
    EXPECT_FALSE(contains(entries, "xl/worksheets/_rels/sheet1.xml.rels"));
    EXPECT_TRUE(contains(entries, "xl/tables/table1.xml"));
    // The global name that pointed into the sheet stays, its reference broken as Excel breaks
    // it; the later sheet's scoped name moves up.
    const std::string workbook = checks::entry_text(out, "xl/workbook.xml");
    EXPECT_TRUE(holds(workbook, R"(<definedName name="ModelRange">#REF!$A$1:$B$3</definedName>)"));
    // Scopes count sheets from zero. The name belonged to the eighth sheet, index 7, and with the
    // first sheet gone that sheet has index 6.
    EXPECT_TRUE(holds(workbook, R"(<definedName name="LocalRange" localSheetId="6">)"));
}

TEST(DeleteSheet, ASheetThatIsOnlyDeletedIsNeverRead) {
    TempDir dir;
    const auto in = dir.file("in.xlsx");
    const auto out = dir.file("out.xlsx");
    // A stale result sheet can be huge; it is dropped unread, so even a broken one does no harm.
    literal::write_package(
        in, literal::workbook(
                {{"Data", literal::worksheet(R"(<row r="1"><c r="A1"><v>1</v></c></row>)")},
                 {"ResultInternalForce1D", "<worksheet><sheetData><row"}}));
    // Loading succeeds although the second sheet's markup breaks off inside a row, so sheets are
    // not parsed at this point.
    auto book = xlsx::Workbook::load(in);
    book.delete_sheet("ResultInternalForce1D");
    book.save(out);
    // The full list in its order is compared, so neither a leftover part of the deleted sheet nor
    // an unexpected new part can slip through.
    EXPECT_EQ(checks::entry_names(out),
              (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml",
                                        "xl/_rels/workbook.xml.rels", "xl/worksheets/sheet1.xml"}));
    SKIP_WITHOUT_OUTSIDE_READERS();
    EXPECT_TRUE(checks::validates_against_schemas(out));
}

TEST(DeleteSheet, TheOnlySheetCannotGo) {
    TempDir dir;
    const auto in = dir.file("in.xlsx");
    literal::write_package(in, literal::one_sheet_workbook(literal::worksheet("")));
    auto book = xlsx::Workbook::load(in);
    // Caught by hand instead of with EXPECT_THROW because the message matters too: it has to name
    // the sheet and the reason.
    try {
        book.delete_sheet("Data");
        FAIL() << "no exception";
    } catch (const xlsx::FormatError& e) {
        EXPECT_NE(std::string(e.what()).find("sheet 'Data' is the workbook's only sheet"),
                  std::string::npos)
            << e.what();
    }
}

TEST(CreateSheet, RegistersTheSheetAndItsTable) {
    TempDir dir;
    const auto in = dir.file("in.xlsx");
    const auto out = dir.file("out.xlsx");
    fixtures::write_workbook(in, fixtures::saf_workbook());
    auto book = xlsx::Workbook::load(in);
    // The ampersand makes the name differ between the API and the XML: callers see it plain, while
    // the workbook part and the document properties must hold it escaped.
    xlsx::Worksheet& sheet = book.create_sheet("Result & Co");
    EXPECT_EQ(book.sheet_names().back(), "Result & Co");
    EXPECT_EQ(sheet.extent(), (xlsx::Extent{0, 0}));
    // Headers chosen to need work: "name" repeats "Name" in another case, the fourth is empty and
    // the fifth is a number.
    sheet.append_row({std::string("Member"), std::string("Name"), std::string("name"), CellValue(),
                      std::int64_t{12}});
    sheet.append_row({std::string("M1"), 1.5, std::string(" x "), true, std::int64_t{-3}});
    // The rows are in place before the table is added, since the column names are taken from the
    // header cells in row 1 of the range.
    xlsx::Table& table = sheet.add_table("tblResult", "A1:E2");
    EXPECT_EQ(table.name(), "tblResult");
    EXPECT_EQ(table.display_name(), "tblResult");
    EXPECT_EQ(table.ref(), "A1:E2");
    EXPECT_EQ(sheet.tables().size(), 1u);
    book.save(out);

    const auto entries = checks::entry_names(out);
    ASSERT_TRUE(contains(entries, "xl/worksheets/sheet9.xml"));
    ASSERT_TRUE(contains(entries, "xl/worksheets/_rels/sheet9.xml.rels"));
    ASSERT_TRUE(contains(entries, "xl/tables/table9.xml"));
    // Column names are unique without regard to case; empty and numeric headers get texts
    // that the header cells then hold too.
    EXPECT_EQ(
        checks::entry_text(out, "xl/tables/table9.xml"),
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><table xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" id="9" name="tblResult" displayName="tblResult" ref="A1:E2" totalsRowShown="0"><autoFilter ref="A1:E2"/><tableColumns count="5"><tableColumn id="1" name="Member"/><tableColumn id="2" name="Name"/><tableColumn id="3" name="name2"/><tableColumn id="4" name="Column4"/><tableColumn id="5" name="12"/></tableColumns><tableStyleInfo name="TableStyleMedium2" showFirstColumn="0" showLastColumn="0" showRowStripes="1" showColumnStripes="0"/></table>)");
    const std::string sheet_xml = checks::entry_text(out, "xl/worksheets/sheet9.xml");
    EXPECT_TRUE(holds(sheet_xml, R"(<dimension ref="A1:E2"/>)"));
    // The table list must come behind the page margins, because the schema fixes the order of a
    // worksheet's children.
    EXPECT_TRUE(holds(
        sheet_xml,
        R"(<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/><tableParts count="1"><tablePart r:id="rId1"/></tableParts></worksheet>)"));
    EXPECT_TRUE(holds(checks::entry_text(out, "xl/worksheets/_rels/sheet9.xml.rels"),
                      R"(Target="../tables/table9.xml")"));
    EXPECT_TRUE(holds(
        checks::entry_text(out, "[Content_Types].xml"),
        R"(<Override PartName="/xl/worksheets/sheet9.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>)"));
    EXPECT_TRUE(holds(
        checks::entry_text(out, "[Content_Types].xml"),
        R"(<Override PartName="/xl/tables/table9.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml"/>)"));
    // The check stops inside the relationship id, so it does not depend on which number is free in
    // the workbook's relationships.
    EXPECT_TRUE(holds(checks::entry_text(out, "xl/workbook.xml"),
                      R"(<sheet name="Result &amp; Co" sheetId="9" r:id="rId)"));
    const std::string app = checks::entry_text(out, "docProps/app.xml");
    EXPECT_TRUE(holds(app, R"(<vt:i4>9</vt:i4>)"));
    EXPECT_TRUE(holds(
        app, R"(<vt:lpstr>StructuralCurveAction</vt:lpstr><vt:lpstr>Result &amp; Co</vt:lpstr>)"));

    EXPECT_TRUE(checks::package_consistent(out));
    SKIP_WITHOUT_OUTSIDE_READERS();
    EXPECT_TRUE(checks::validates_against_schemas(out));
    const auto view = checks::read_with_openpyxl(out);
    EXPECT_EQ(view.sheet_names.back(), "Result & Co");
    // The outside reader sees the changed headers in the cells themselves. Cells and column names
    // have to agree, or Excel reports the table as damaged.
    EXPECT_EQ(view.sheets.at("Result & Co"),
              (checks::SheetValues{{"Member", "Name", "name2", "Column4", "12"},
                                   {"M1", "1.5", " x ", "True", "-3"}}));
    EXPECT_EQ(view.table_refs.at("tblResult"), "A1:E2");
}

TEST(CreateSheet, NewPartsTakeNoNameThatARelationshipLeadsTo) {
    // Relationships whose parts are missing: the workbook's to xl/worksheets/sheet2.xml and the
    // unread sheet's table to xl/tables/table1.xml. A new part of such a name would become
    // theirs (a second sheet of the table, which Excel refuses).
    TempDir dir;
    const auto in = dir.file("in.xlsx");
    const auto out = dir.file("out.xlsx");
    literal::Parts parts = literal::one_sheet_workbook(literal::worksheet(""));
    // Changes the relationships in place through the reference. The new entry goes before the last
    // closing tag, so the existing entries keep their order.
    for (auto& [name, xml] : parts) {
        if (name != "xl/_rels/workbook.xml.rels") continue;
        xml.insert(
            xml.rfind("</Relationships>"),
            R"(<Relationship Id="rId99" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/customXml" Target="worksheets/sheet2.xml"/>)");
    }
    parts.emplace_back(
        "xl/worksheets/_rels/sheet1.xml.rels",
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/table" Target="../tables/table1.xml"/>)"
        R"(</Relationships>)");
    literal::write_package(in, parts);
    auto book = xlsx::Workbook::load(in);
    // sheet1 exists and sheet2 is the target of the dangling relationship, so the new sheet
    // becomes sheet3. In the same way table1 is taken by sheet 1's relationship and the new table
    // becomes table2.
    xlsx::Worksheet& sheet = book.create_sheet("New");
    sheet.append_row({std::string("A")});
    sheet.append_row({std::int64_t{1}});
    sheet.add_table("tblNew", "A1:A2");
    book.save(out);

    const auto entries = checks::entry_names(out);
    EXPECT_TRUE(contains(entries, "xl/worksheets/sheet3.xml"));
    EXPECT_TRUE(contains(entries, "xl/tables/table2.xml"));
    // The missing parts stay missing: the save neither invents them nor gives their names to
    // something else.
    EXPECT_FALSE(contains(entries, "xl/worksheets/sheet2.xml"));
    EXPECT_FALSE(contains(entries, "xl/tables/table1.xml"));
}

TEST(Save, EditsReachPartsStoredInAnotherCaseThanTheyAreNamed) {
    // Part names compare without regard to case, so a part is found under a name in another
    // case; what the edits write must replace that part, not go nowhere beside it. The first
    // sheet of the SAF fixture is xl/worksheets/sheet1.xml, its table xl/tables/table1.xml.
    // (The package checks compare names exactly, so these packages fail them as they came.)
    const struct {
        // The name the fixture writes, and below it the name in another case that replaces it.
        const char* stored;
        const char* as;
    } CASES[] = {
        {"[Content_Types].xml", "[content_types].xml"},
        {"xl/_rels/workbook.xml.rels", "xl/_rels/workbook.xmL.rels"},
        {"xl/worksheets/_rels/sheet1.xml.rels", "xl/worksheets/_rels/Sheet1.xml.rels"},
        {"xl/tables/table1.xml", "xl/tables/TABLE1.xml"},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.as);
        TempDir dir;
        const auto in = dir.file("in.xlsx");
        const auto out = dir.file("out.xlsx");
        fixtures::write_workbook(in, fixtures::saf_workbook());
        // Adds the part's text under the new name and removes the old entry, so the package has
        // the part once, under a name that differs from its references by case alone.
        testsupport::edit_package(in, {{c.as, checks::entry_text(in, c.stored)}}, {c.stored});

        // The first sheet's table grows by a row and a second table joins it; a new sheet with a
        // table of its own follows.
        std::string first_sheet;
        std::string grown_ref;
        {
            // The book lives in a block of its own, so the checks below work on the saved file
            // after it is gone; the two strings declared outside carry over what they need.
            auto book = xlsx::Workbook::load(in);
            first_sheet = book.sheet_names().front();
            xlsx::Worksheet& sheet = book.sheet(first_sheet);
            sheet.append_row({std::string("added")});
            // Taken before column 20 is filled. Afterwards the extent would reach to column T, and
            // the first table's new range would run into that of the second.
            const xlsx::Extent extent = sheet.extent();
            grown_ref = "A1:" + xlsx::cell_reference(extent.last_row, extent.last_column);
            sheet.tables().front()->set_ref(grown_ref);
            // Column 20 is T, which leaves room between the fixture's table and the new one.
            sheet.set_value(1, 20, std::string("More"));
            sheet.set_value(2, 20, std::int64_t{2});
            sheet.add_table("tblMore", "T1:T2");
            xlsx::Worksheet& added = book.create_sheet("New");
            added.append_row({std::string("A")});
            added.append_row({std::int64_t{1}});
            added.add_table("tblNew", "A1:A2");
            book.save(out);
        }

        // The part must be replaced under the name it has in the package. An entry with the usual
        // spelling would be a second copy of it.
        EXPECT_FALSE(contains(checks::entry_names(out), c.stored));
        // In the first case the content types themselves were renamed and have to be read under
        // their new name; in the others they have the usual one.
        EXPECT_TRUE(holds(
            checks::entry_text(
                out, c.stored == std::string("[Content_Types].xml") ? c.as : "[Content_Types].xml"),
            R"(<Override PartName="/xl/worksheets/sheet9.xml")"));
        // Loading the result again shows that the edits are reachable through the package's own
        // references, and not merely written somewhere.
        auto saved = xlsx::Workbook::load(out);
        EXPECT_EQ(saved.sheet_names().back(), "New");
        EXPECT_EQ(saved.sheet("New").value(2, 1), CellValue(std::int64_t{1}));
        EXPECT_EQ(saved.sheet("New").tables().front()->ref(), "A1:A2");
        // The existing table comes first and the added one second, so the two ranges can be
        // checked by position.
        const std::vector<xlsx::Table*> tables = saved.sheet(first_sheet).tables();
        ASSERT_EQ(tables.size(), 2u);
        EXPECT_EQ(tables[0]->ref(), grown_ref);
        EXPECT_EQ(tables[1]->ref(), "T1:T2");
    }
}

TEST(CreateSheet, RefusesNamesExcelRefuses) {
    TempDir dir;
    const auto in = dir.file("in.xlsx");
    literal::write_package(in, literal::one_sheet_workbook(literal::worksheet("")));
    auto book = xlsx::Workbook::load(in);
    // In order: no name at all, a slash, brackets, apostrophes at the ends, the reserved word
    // history, the existing sheet "Data" in another case, and 32 characters, one more than
    // allowed.
    for (const std::string& name : std::vector<std::string>{"", "a/b", "[x]", "'quoted'", "history",
                                                            "DATA", std::string(32, 'x')}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(book.create_sheet(name), xlsx::FormatError);
    }
    EXPECT_NO_THROW(book.create_sheet(std::string(31, 'x')));
    // The first letter takes two bytes in UTF-8, so this name shows that text beyond ASCII is
    // accepted.
    EXPECT_NO_THROW(book.create_sheet("\xC3\x84nderungen"));  // Änderungen
    // "Data" and the two accepted names make three; a refused name must leave no sheet behind.
    EXPECT_EQ(book.sheet_names().size(), 3u);
}

TEST(AddTable, NamesAndIdsStayUniqueInTheWorkbook) {
    TempDir dir;
    const auto in = dir.file("in.xlsx");
    const auto out = dir.file("out.xlsx");
    auto spec = fixtures::saf_workbook();
    // The fixture then has the workbook-wide name ModelRange, which the second table below
    // collides with.
    spec.defined_names = true;
    fixtures::write_workbook(in, spec);
    auto book = xlsx::Workbook::load(in);
    // Loaded lazily or not, every sheet's tables count.
    xlsx::Worksheet& first = book.create_sheet("First");
    // B is left empty so that the two one-column tables in A and C have a gap between them.
    first.append_row({std::string("A"), CellValue(), std::string("C")});
    first.append_row({std::int64_t{1}, CellValue(), std::int64_t{2}});
    // A name taken in another case is not refused but gets a number, so the caller must use the
    // name of the returned table and not the one passed in.
    EXPECT_EQ(first.add_table("TBLSTRUCTURALCURVEMEMBER", "A1:A2").name(),
              "TBLSTRUCTURALCURVEMEMBER2");
    EXPECT_EQ(first.add_table("modelrange", "C1:C2").name(), "modelrange2");  // a defined name
    // A1 and R1C1 read as cell references and r as the short form for a row; the others start with
    // a digit, contain a blank or are empty. Unlike a name that is merely taken, these throw.
    for (const std::string& bad :
         std::vector<std::string>{"A1", "R1C1", "r", "1table", "has space", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(first.add_table(bad, "A1:A2"), xlsx::FormatError);
    }
    // A range whose end lies above its start is refused rather than turned around.
    EXPECT_THROW(first.add_table("tblOk", "A2:A1"), xlsx::FormatError);
    EXPECT_THROW(first.add_table("tblOk", "nowhere"), xlsx::FormatError);
    book.save(out);
    // The fixture's last table is number 8. The new ones get 9 and 10 without a gap, so the
    // refused calls used up no number.
    EXPECT_TRUE(holds(checks::entry_text(out, "xl/tables/table9.xml"),
                      R"(id="9" name="TBLSTRUCTURALCURVEMEMBER2")"));
    EXPECT_TRUE(
        holds(checks::entry_text(out, "xl/tables/table10.xml"), R"(id="10" name="modelrange2")"));
    EXPECT_TRUE(holds(
        checks::entry_text(out, "xl/worksheets/sheet9.xml"),
        R"(<tableParts count="2"><tablePart r:id="rId1"/><tablePart r:id="rId2"/></tableParts>)"));
    EXPECT_TRUE(checks::package_consistent(out));
}

TEST(SetRef, RangeGrowsAndShrinksWithAValidDefinition) {
    TempDir dir;
    const auto in = dir.file("in.xlsx");
    const auto out = dir.file("out.xlsx");
    fixtures::write_workbook(in, fixtures::saf_workbook());
    auto book = xlsx::Workbook::load(in);
    xlsx::Worksheet& groups = book.sheet("StructuralLoadGroup");
    xlsx::Table& table = *groups.tables().at(0);
    const xlsx::Extent extent = groups.extent();
    // The growth below starts from a table that covers the whole extent; if the fixture changed,
    // this stops the test before the later numbers mislead.
    ASSERT_EQ(table.ref(),
              "A1:" + xlsx::column_letters(extent.last_column) + std::to_string(extent.last_row));

    // Two more columns, one with a header that repeats an existing one in another case.
    groups.set_value(1, extent.last_column + 1, std::string("NAME"));
    // Two places wider than the sheet, with a value in the first and the last. The value in the
    // last column widens the extent to a column that has no header.
    std::vector<CellValue> row(extent.last_column + 2);
    row.front() = std::string("LG9");
    row.back() = std::int64_t{7};
    groups.append_row(row);
    const xlsx::Extent grown = groups.extent();
    ASSERT_EQ(grown.last_column, extent.last_column + 2);
    const std::string grown_ref =
        "A1:" + xlsx::column_letters(grown.last_column) + std::to_string(grown.last_row);
    // Setting the range also writes to the sheet: headers that are empty or repeat another are
    // changed, so values read from row 1 before this call may be out of date.
    table.set_ref(grown_ref);
    EXPECT_EQ(table.ref(), grown_ref);
    // The header cell of the unnamed column now holds its name, as Excel requires.
    EXPECT_EQ(groups.value(1, grown.last_column),
              CellValue("Column" + std::to_string(grown.last_column)));
    // "NAME" equals the existing "Name" apart from case, so the later column gives way and gets
    // the 2.
    EXPECT_EQ(groups.value(1, grown.last_column - 1), CellValue(std::string("NAME2")));
    book.save(out);
    std::string table_xml = checks::entry_text(out, "xl/tables/table5.xml");
    EXPECT_TRUE(holds(table_xml, R"(ref=")" + grown_ref + R"(")"));
    EXPECT_TRUE(holds(table_xml, R"(<autoFilter ref=")" + grown_ref + R"("/>)"));
    // The new columns continue the numbering of the existing ones, so the first one added has the
    // old column count plus 1 as its id.
    EXPECT_TRUE(holds(table_xml, R"(<tableColumn id=")" + std::to_string(extent.last_column + 1) +
                                     R"(" name="NAME2"/>)"));
    EXPECT_TRUE(
        holds(table_xml, R"(<tableColumns count=")" + std::to_string(grown.last_column) + R"(">)"));
    EXPECT_TRUE(checks::package_consistent(out));
    SKIP_WITHOUT_OUTSIDE_READERS();
    EXPECT_TRUE(checks::validates_against_schemas(out));

    // The table reference and the book stay usable after a save; the second save writes the
    // smaller range to the same file.
    table.set_ref("A1:A3");
    book.save(out);
    table_xml = checks::entry_text(out, "xl/tables/table5.xml");
    // Of all the columns just the first remains, with its id and name. The filter shrinks along
    // with the table.
    EXPECT_TRUE(holds(
        table_xml,
        R"(ref="A1:A3" totalsRowShown="0"><autoFilter ref="A1:A3"/><tableColumns count="1"><tableColumn id="1" name="Name"/></tableColumns>)"));
    // The range is checked before anything changes, so the table still has its former range after
    // the exception.
    EXPECT_THROW(table.set_ref("A1:"), xlsx::FormatError);
    EXPECT_EQ(table.ref(), "A1:A3");
}

// A workbook whose sheet "Data" holds headers a to d over one data row, and the table part
// `table_xml` on it.
void write_table_book(const std::filesystem::path& path, const std::string& table_xml) {
    // Column D has a header but no data cell, which gives a range that is widened to D a name to
    // pick up.
    auto parts = literal::one_sheet_workbook(literal::worksheet(
        R"(<row r="1"><c r="A1" t="inlineStr"><is><t>a</t></is></c><c r="B1" t="inlineStr"><is><t>b</t></is></c><c r="C1" t="inlineStr"><is><t>c</t></is></c><c r="D1" t="inlineStr"><is><t>d</t></is></c></row>)"
        R"(<row r="2"><c r="A2"><v>1</v></c><c r="B2"><v>2</v></c><c r="C2"><v>3</v></c></row>)",
        R"(<tableParts count="1"><tablePart r:id="rId1"/></tableParts>)"));
    parts.push_back({"xl/worksheets/_rels/sheet1.xml.rels",
                     R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/table" Target="../tables/table1.xml"/></Relationships>)"});
    parts.push_back({"xl/tables/table1.xml", table_xml});
    // Relies on the content types being the first part of the fixture. 8 is the length of the
    // closing tag, which is put back behind the new entry.
    parts[0].second.replace(
        parts[0].second.find("</Types>"), 8,
        R"(<Override PartName="/xl/tables/table1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml"/></Types>)");
    literal::write_package(path, parts);
}

TEST(SetRef, FilterSortAndTotalsFollowTheRange) {
    TempDir dir;
    const auto in = dir.file("in.xlsx");
    const auto out = dir.file("out.xlsx");
    write_table_book(in, R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<table xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" id="1" name="tbl" displayName="tbl" ref="A1:C4" totalsRowCount="1"><autoFilter ref="A1:C3"><filterColumn colId="2"><filters><filter val="3"/></filters></filterColumn></autoFilter><sortState ref="A2:C3"><sortCondition ref="B2:B3"/></sortState><tableColumns count="3"><tableColumn id="1" name="a"/><tableColumn id="2" name="b"/><tableColumn id="3" name="c" totalsRowFunction="sum"/></tableColumns><tableStyleInfo name="TableStyleMedium2" showFirstColumn="0" showLastColumn="0" showRowStripes="1" showColumnStripes="0"/></table>)");

    auto book = xlsx::Workbook::load(in);
    xlsx::Table& table = *book.sheet("Data").tables().at(0);
    // With a totals row the data ends one row above the range: filter and sort reach to row 5 of
    // 6. The filter's column id counts from zero, so 2 is column C, which is no longer in the
    // range, and its criterion goes. The sort on B stays and is stretched to row 5.
    table.set_ref("A1:B6");
    book.save(out);
    EXPECT_TRUE(holds(
        checks::entry_text(out, "xl/tables/table1.xml"),
        R"(ref="A1:B6" totalsRowCount="1"><autoFilter ref="A1:B5"/><sortState ref="A2:B5"><sortCondition ref="B2:B5"/></sortState><tableColumns count="2"><tableColumn id="1" name="a"/><tableColumn id="2" name="b"/></tableColumns>)"));

    // Wider again: the sort on column B still fits; new columns take the header texts.
    table.set_ref("A1:D3");
    book.save(out);
    EXPECT_TRUE(holds(
        checks::entry_text(out, "xl/tables/table1.xml"),
        R"(ref="A1:D3" totalsRowCount="1"><autoFilter ref="A1:D2"/><sortState ref="A2:D2"><sortCondition ref="B2:B2"/></sortState><tableColumns count="4"><tableColumn id="1" name="a"/><tableColumn id="2" name="b"/><tableColumn id="3" name="c"/><tableColumn id="4" name="d"/></tableColumns>)"));
    SKIP_WITHOUT_OUTSIDE_READERS();
    EXPECT_TRUE(checks::validates_against_schemas(out));

    // No data row left for the sort: it goes.
    table.set_ref("A1:D2");
    book.save(out);
    EXPECT_TRUE(holds(checks::entry_text(out, "xl/tables/table1.xml"),
                      R"(<autoFilter ref="A1:D1"/><tableColumns count="4">)"));
}

// Excel opens no table whose range, filter or sort lacks its ref: setting the range writes each
// of them, also where the part left one out, and removes a sort that no longer has a data row.
TEST(SetRef, WritesTheRangesThatTheDefinitionLeftOut) {
    const struct {
        const char* what;
        std::string definition;  ///< between the table's start tag and its tableColumns
        // Pasted directly behind the last attribute of the table's start tag, so a value that is
        // not empty has to begin with a blank.
        std::string root_attributes;
        std::string expected;  ///< after setting A1:B2
    } CASES[] = {
        {"table without its ref", R"(<autoFilter ref="A1:C2"/>)", "",
         R"(ref="A1:B2"><autoFilter ref="A1:B2"/>)"},
        {"filter without its ref", "<autoFilter/>", R"( ref="A1:C2")",
         R"(ref="A1:B2"><autoFilter ref="A1:B2"/>)"},
        {"filter with a misspelt ref", R"(<autoFilter rdf="A1:C2"/>)", R"( ref="A1:C2")",
         R"(ref="A1:B2"><autoFilter rdf="A1:C2" ref="A1:B2"/>)"},
        {"sort without its ref", R"(<sortState><sortCondition ref="B2:B2"/></sortState>)",
         R"( ref="A1:C2")",
         R"(ref="A1:B2"><sortState ref="A2:B2"><sortCondition ref="B2:B2"/></sortState>)"},
        {"filter and sort repeated (the schema allows one of each)",
         R"(<autoFilter ref="A1:C2"/><autoFilter ref="A1:C2"/><sortState ref="A2:C2"/><sortState/>)",
         R"( ref="A1:C2")",
         R"(ref="A1:B2"><autoFilter ref="A1:B2"/><autoFilter ref="A1:B2"/><sortState ref="A2:B2"/><sortState ref="A2:B2"/>)"},
        // No data row below the header rows: the sort goes, however many they are (one short
        // of 2^32, added to the first row in 32 bits, wraps around to row 0).
        {"sort below two header rows", R"(<sortState ref="A3:C3"/>)",
         R"( ref="A1:C3" headerRowCount="2")", R"(headerRowCount="2"><tableColumns count="2">)"},
        {"sort below 4294967295 header rows", R"(<sortState ref="A2:C2"/>)",
         R"( ref="A1:C2" headerRowCount="4294967295")",
         R"(headerRowCount="4294967295"><tableColumns count="2">)"},
        // A condition without a range cannot be placed in the new one: the sort goes.
        {"sort condition without its ref",
         R"(<sortState ref="A2:C2"><sortCondition descending="1"/></sortState>)", R"( ref="A1:C2")",
         R"(ref="A1:B2"><tableColumns count="2">)"},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const auto in = dir.file("in.xlsx");
        const auto out = dir.file("out.xlsx");
        // The definition stands directly before the column list. An expected text in which the
        // start tag is followed at once by the column list therefore proves that the sort is gone.
        write_table_book(
            in,
            R"(<table xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" id="1" name="tbl" displayName="tbl")" +
                c.root_attributes + ">" + c.definition +
                R"(<tableColumns count="3"><tableColumn id="1" name="a"/><tableColumn id="2" name="b"/><tableColumn id="3" name="c"/></tableColumns></table>)");
        auto book = xlsx::Workbook::load(in);
        // The new range drops column C and ends at row 2, so with one header row a single data row
        // is left, and with two or more there is none.
        book.sheet("Data").tables().at(0)->set_ref("A1:B2");
        book.save(out);
        EXPECT_TRUE(holds(checks::entry_text(out, "xl/tables/table1.xml"), c.expected));
    }
}

// Column names stay apart however many header cells repeat one text, across the whole width of
// a sheet: h, h2, h3, ... (with a column for every header cell).
TEST(SetRef, RepeatedHeadersAcrossEverySheetColumnTakeNumberedNames) {
    TempDir dir;
    const auto in = dir.file("in.xlsx");
    const auto out = dir.file("out.xlsx");
    write_table_book(
        in,
        R"(<table xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" id="1" name="tbl" displayName="tbl" ref="A1:B2"><autoFilter ref="A1:B2"/><tableColumns count="2"><tableColumn id="1" name="a"/><tableColumn id="2" name="b"/></tableColumns></table>)");
    auto book = xlsx::Workbook::load(in);
    xlsx::Worksheet& sheet = book.sheet("Data");
    // Overwrites the headers c and d as well, so that 16382 columns, from C to the last one, all
    // hold the same text.
    for (std::uint32_t column = 3; column <= xlsx::MAX_COLUMNS; ++column)
        sheet.set_value(1, column, std::string("h"));
    sheet.tables().at(0)->set_ref("A1:XFD2");
    book.save(out);
    const std::string table = checks::entry_text(out, "xl/tables/table1.xml");
    EXPECT_TRUE(holds(table, R"(<tableColumn id="3" name="h"/><tableColumn id="4" name="h2"/>)"));
    // The first repeated header, in column 3, keeps the plain "h" and column 4 gets "h2", so
    // column 16384 gets 16384 minus 2. Trying the numbers from 2 again for every column would make
    // this test very slow.
    EXPECT_TRUE(holds(table, R"(<tableColumn id="16384" name="h16382"/></tableColumns>)"));
}

// Rows written at save time from a compact store, as the result sheet does: row i holds the
// text "M{i mod 7}", i and i / 8.
class CountingStream : public xlsx::RowStream {
public:
    // Stores nothing but the row count; texts and numbers are worked out from the row index when
    // they are asked for.
    explicit CountingStream(std::size_t rows) : rows_(rows) {}
    std::size_t row_count() const override { return rows_; }
    std::uint32_t column_count() const override { return 3; }
    // Lists each distinct text with the number of rows that show it. The count is (rows - k) / 7
    // rounded up: for 5000 rows "M0" and "M1" appear 715 times and the other five 714 times, 5000
    // together.
    std::vector<xlsx::StreamText> texts() const override {
        std::vector<xlsx::StreamText> texts;
        // With fewer than 7 rows the later texts never occur and are left out. The bound also
        // keeps k below the row count, so the unsigned subtraction cannot wrap.
        for (std::size_t k = 0; k < std::min<std::size_t>(rows_, 7); ++k)
            texts.push_back({"M" + std::to_string(k), (rows_ - k + 6) / 7});
        return texts;
    }
    // Writes the rows from first up to but not including last, and first_sheet_row is the sheet
    // row of first, not of row 0. The method keeps no state between calls, so a range can be
    // written without those before it.
    void write_rows(std::size_t first, std::size_t last, std::uint32_t first_sheet_row,
                    const std::vector<std::string>& text_endings, std::string& out) const override {
        for (std::size_t i = first; i < last; ++i) {
            xlsx::RowXml row(out, first_sheet_row + static_cast<std::uint32_t>(i - first));
            // The endings are indexed in the order in which texts() lists the texts, so the
            // remainder must be the same in both methods.
            row.text(1, text_endings[i % 7]);
            row.integer(2, static_cast<std::int64_t>(i));
            // Eighths are exact in binary, so the expected texts below need no rounding.
            row.real(3, static_cast<double>(i) / 8);
            // Closes the row in the output; it has to come after the last cell.
            row.end();
        }
    }

private:
    std::size_t rows_;
};

TEST(RowStream, RowsFollowTheHeaderAndTheTableCoversThem) {
    TempDir dir;
    const auto in = dir.file("in.xlsx");
    const auto out = dir.file("out.xlsx");
    fixtures::write_workbook(in, fixtures::saf_workbook());
    auto book = xlsx::Workbook::load(in);
    xlsx::Worksheet& sheet = book.create_sheet("Streamed");
    sheet.append_row({std::string("Member"), std::string("Index"), std::string("Value")});
    constexpr std::size_t ROWS = 5000;
    sheet.attach_row_stream(std::make_unique<CountingStream>(ROWS));
    // One header row and 5000 streamed ones: the extent counts the stream's rows before any of
    // them is written.
    EXPECT_EQ(sheet.extent(), (xlsx::Extent{ROWS + 1, 3}));
    // The streamed rows are not held as cells, so reading one gives an empty value although the
    // saved file has "M0" there.
    EXPECT_EQ(sheet.value(2, 1), CellValue());
    // Row 100 belongs to the stream. A cell set there would compete with the row the stream writes
    // at save time, so the call is refused.
    EXPECT_THROW(sheet.set_value(100, 1, std::int64_t{1}), xlsx::FormatError);
    sheet.add_table("tblStreamed", "A1:C" + std::to_string(ROWS + 1));
    // A row appended now goes below the stream's rows.
    sheet.append_row({std::string("total")});
    EXPECT_EQ(sheet.extent(), (xlsx::Extent{ROWS + 2, 3}));
    book.save(out);

    SKIP_WITHOUT_OUTSIDE_READERS();
    const auto view = checks::read_with_openpyxl(out);
    const auto& rows = view.sheets.at("Streamed");
    // Ends the test if the count is wrong, because the checks below index the rows directly.
    ASSERT_EQ(rows.size(), ROWS + 2);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"Member", "Index", "Value"}));
    EXPECT_EQ(rows[1], (std::vector<std::string>{"M0", "0", "0.0"}));
    // Position 5000 in the view is stream row 4999: 4999 mod 7 is 1, so the text is "M1", and 4999
    // / 8 is 624 with remainder 7, hence 624.875.
    EXPECT_EQ(rows[ROWS], (std::vector<std::string>{"M" + std::to_string((ROWS - 1) % 7),
                                                    std::to_string(ROWS - 1),
                                                    std::to_string((ROWS - 1) / 8) + ".875"}));
    EXPECT_EQ(rows[ROWS + 1], (std::vector<std::string>{"total", "", ""}));
    EXPECT_EQ(view.table_refs.at("tblStreamed"), "A1:C5001");
    // The dimension includes the total in row 5002, while the table keeps ending at 5001 as it was
    // defined.
    EXPECT_TRUE(holds(checks::entry_text(out, "xl/worksheets/sheet9.xml"),
                      R"(<dimension ref="A1:C5002"/>)"));
    EXPECT_TRUE(checks::validates_against_schemas(out));
}

TEST(Prefixes, AWriterThatBindsTheMainNamespaceToXIsEditedInItsOwnTerms) {
    TempDir dir;
    const auto in = dir.file("in.xlsx");
    const auto out = dir.file("out.xlsx");
    auto parts = literal::one_sheet_workbook(
        R"(<?xml version="1.0" encoding="UTF-8"?><x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:sheetData><x:row r="1"><x:c r="A1" t="inlineStr"><x:is><x:t>Name</x:t></x:is></x:c><x:c r="B1" t="inlineStr"><x:is><x:t>Length [m]</x:t></x:is></x:c></x:row><x:row r="2"><x:c r="A2" t="inlineStr"><x:is><x:t>M1</x:t></x:is></x:c><x:c r="B2"><x:v>4</x:v></x:c></x:row></x:sheetData><x:pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/></x:worksheet>)");
    // Replaces the workbook part, the third of the fixture. It binds the relationships namespace
    // to rel instead of the usual r, so ids in new entries must use that prefix.
    parts[2].second =
        R"(<?xml version="1.0" encoding="UTF-8"?><x:workbook xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:rel="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><x:sheets><x:sheet name="Data" sheetId="1" rel:id="rId1"/></x:sheets></x:workbook>)";
    literal::write_package(in, parts);
    auto book = xlsx::Workbook::load(in);
    xlsx::Worksheet& sheet = book.sheet("Data");
    // Elements are recognised by namespace and not by their spelling, so the prefixed cell reads
    // like any other.
    EXPECT_EQ(sheet.value(2, 2), CellValue(std::int64_t{4}));
    sheet.append_row({std::string("M2"), 2.5});
    sheet.add_table("tblData", "A1:B3");
    book.create_sheet("More").append_row({std::string("x")});
    book.save(out);

    const std::string sheet_xml = checks::entry_text(out, "xl/worksheets/sheet1.xml");
    // Rows are written without a prefix whatever the part uses. The prefixed parent therefore
    // declares the main namespace as default; without that the rows would belong to no namespace.
    EXPECT_TRUE(holds(
        sheet_xml,
        R"(<x:sheetData xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><row r="1">)"));
    // Elements added outside the rows do take the part's prefix and stand where the schema wants
    // them, behind the page margins.
    EXPECT_TRUE(holds(
        sheet_xml,
        R"(<x:tableParts count="1"><x:tablePart r:id="rId1"/></x:tableParts></x:worksheet>)"));
    EXPECT_TRUE(holds(checks::entry_text(out, "xl/workbook.xml"),
                      R"(<x:sheet name="More" sheetId="2" rel:id="rId2"/>)"));
    EXPECT_TRUE(checks::package_consistent(out));
    SKIP_WITHOUT_OUTSIDE_READERS();
    EXPECT_TRUE(checks::validates_against_schemas(out));
    const auto view = checks::read_with_openpyxl(out);
    EXPECT_EQ(view.sheets.at("Data"),
              (checks::SheetValues{{"Name", "Length [m]"}, {"M1", "4"}, {"M2", "2.5"}}));
    EXPECT_EQ(view.table_refs.at("tblData"), "A1:B3");
}

TEST(ExcelMarkup, ExtensionsAndIgnorableNamespacesSurviveAnEdit) {
    TempDir dir;
    const auto in = dir.file("in.xlsx");
    const auto out = dir.file("out.xlsx");
    // The root declares the prefixes that the rows and the extension list use, and its Ignorable
    // attribute refers to them by name. Losing one declaration would make the part invalid, so the
    // head is compared character for character.
    const std::string head =
        R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" mc:Ignorable="x14ac xr xr2 xr3" xmlns:x14ac="http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac" xmlns:xr="http://schemas.microsoft.com/office/spreadsheetml/2014/revision" xmlns:xr2="http://schemas.microsoft.com/office/spreadsheetml/2015/revision2" xmlns:xr3="http://schemas.microsoft.com/office/spreadsheetml/2016/revision3" xr:uid="{00000000-0001-0000-0000-000000000000}"><dimension ref="A1:B2"/><sheetViews><sheetView tabSelected="1" workbookViewId="0"><selection activeCell="B2" sqref="B2"/></sheetView></sheetViews><sheetFormatPr defaultRowHeight="15" x14ac:dyDescent="0.25"/><cols><col min="1" max="1" width="24.7109375" customWidth="1"/></cols>)";
    const std::string tail =
        R"(<mergeCells count="1"><mergeCell ref="A3:B3"/></mergeCells><conditionalFormatting sqref="B2:B9"><cfRule type="cellIs" dxfId="0" priority="1" operator="lessThan"><formula>0</formula></cfRule></conditionalFormatting><pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/><extLst><ext uri="{78C0D931-6437-407d-A8EE-F0AAD7539E65}" xmlns:x14="http://schemas.microsoft.com/office/spreadsheetml/2009/9/main"><x14:conditionalFormattings/></ext></extLst></worksheet>)";
    const std::string rows =
        R"(<sheetData><row r="1" spans="1:2" x14ac:dyDescent="0.25"><c r="A1" s="1" t="inlineStr"><is><t>LCS</t></is></c><c r="B1" t="inlineStr"><is><t>N</t></is></c></row>)"
        R"(<row r="2" spans="1:2" x14ac:dyDescent="0.25"><c r="A2" t="inlineStr"><is><t>Y by vector</t></is></c><c r="B2"><v>-1.5</v></c></row></sheetData>)";
    literal::write_package(
        in, literal::one_sheet_workbook(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                                        "\n" +
                                        head + rows + tail));
    auto book = xlsx::Workbook::load(in);
    // Changes a text in place, within the existing columns, so that every further difference in
    // the part would be a side effect.
    book.sheet("Data").set_value(2, 1, std::string("Z by vector"));
    book.save(out);
    // Apart from the new text two things differ from the input: the line break after the XML
    // declaration is gone, and row 2 lost its spans although A2 lies within them. Row 1 was not
    // edited and keeps its spans, and both rows keep their extension attribute.
    EXPECT_EQ(
        checks::entry_text(out, "xl/worksheets/sheet1.xml"),
        R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)" + head +
            R"(<sheetData><row r="1" spans="1:2" x14ac:dyDescent="0.25"><c r="A1" s="1" t="inlineStr"><is><t>LCS</t></is></c><c r="B1" t="inlineStr"><is><t>N</t></is></c></row>)"
            R"(<row r="2" x14ac:dyDescent="0.25"><c r="A2" t="inlineStr"><is><t>Z by vector</t></is></c><c r="B2"><v>-1.5</v></c></row></sheetData>)" +
            tail);
    SKIP_WITHOUT_OUTSIDE_READERS();
    EXPECT_TRUE(checks::validates_against_schemas(out));
}

TEST(ExcelMarkup, AProcessingInstructionOfThePartIsNeverTakenForItsRows) {
    // The save keeps the rows' place with a processing instruction of its own; the part's own,
    // whatever their names, stay where they stood.
    TempDir dir;
    const auto in = dir.file("in.xlsx");
    const auto out = dir.file("out.xlsx");
    // The two instructions stand ahead of the rows, so a search that took the first instruction
    // with a similar name would put the rows inside the column list.
    const std::string head =
        R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
        R"(<cols><col min="1" max="1" width="9"/><?corvenna-rows?><?corvenna-rows-?></cols>)";
    literal::write_package(
        in, literal::one_sheet_workbook(
                head +
                R"(<sheetData><row r="1"><c r="A1"><v>1</v></c></row></sheetData></worksheet>)"));
    auto book = xlsx::Workbook::load(in);
    // An edit is needed so that the save has to write the rows anew; B1 shows that the new rows,
    // and not the old ones, ended up in the right place.
    book.sheet("Data").set_value(1, 2, std::string("b"));
    book.save(out);
    // The whole part is compared, so a placeholder left behind by the save would fail the test
    // just as a missing instruction would.
    EXPECT_EQ(checks::entry_text(out, "xl/worksheets/sheet1.xml"),
              head +
                  R"(<sheetData><row r="1"><c r="A1"><v>1</v></c>)"
                  R"(<c r="B1" t="inlineStr"><is><t>b</t></is></c></row></sheetData></worksheet>)");
}

}  // namespace
