// Column widths and a frozen header row, a number format added to the styles (or to a styles
// part made for it), the sheet the workbook opens on, and a print setup one page wide with the
// header row on every page: written where the schema wants them, without touching the cells.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/literal_package.h"
#include "support/package_checks.h"
#include "support/temp_dir.h"
#include "xlsx/errors.h"
#include "xlsx/rows/cell_ref.h"
#include "xlsx/workbook.h"

namespace {

using testsupport::TempDir;

constexpr const char* ROWS =
    R"(<row r="1"><c r="A1" t="inlineStr"><is><t>Name</t></is></c><c r="B1" t="inlineStr"><is><t>Length [m]</t></is></c></row>)"
    R"(<row r="2"><c r="A2" t="inlineStr"><is><t>M1</t></is></c><c r="B2"><v>4</v></c></row>)";

constexpr const char* FROZEN_VIEW =
    R"(<pane ySplit="1" topLeftCell="A2" activePane="bottomLeft" state="frozen"/><selection pane="bottomLeft" activeCell="A2" sqref="A2"/>)";

constexpr const char* WIDTHS =
    R"(<cols><col min="1" max="1" width="12.5" customWidth="1"/><col min="2" max="2" width="8" customWidth="1"/></cols>)";

// The part up to its rows.
std::string part_head(const std::string& xml, const std::string& rows_tag = "<sheetData") {
    return xml.substr(0, xml.find(rows_tag));
}

TEST(WorksheetLook, WidthsAndFrozenHeaderStandWhereTheSchemaWantsThem) {
    const std::string ns =
        R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships")";
    // The declaration's line break is not kept: the part is written without whitespace between
    // its elements.
    const std::string declaration = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)";
    const std::string head = declaration + "\n<worksheet " + ns + ">";
    const std::string written = declaration + "<worksheet " + ns + ">";
    struct Case {
        std::string name;
        std::string before;  ///< the part up to its sheetData
        std::string after;   ///< what the look makes of it
    };
    const std::vector<Case> cases = {
        {"a part with nothing before its rows", head,
         written + "<sheetViews><sheetView workbookViewId=\"0\">" + FROZEN_VIEW +
             "</sheetView></sheetViews>" + WIDTHS},
        {"a view with a selection, widths and a format",
         head +
             R"(<dimension ref="A1:B2"/><sheetViews><sheetView tabSelected="1" workbookViewId="0"><selection activeCell="B2" sqref="B2"/></sheetView></sheetViews><sheetFormatPr defaultRowHeight="15"/><cols><col min="1" max="3" width="30" customWidth="1"/></cols>)",
         written +
             R"(<dimension ref="A1:B2"/><sheetViews><sheetView tabSelected="1" workbookViewId="0">)" +
             FROZEN_VIEW + R"(</sheetView></sheetViews><sheetFormatPr defaultRowHeight="15"/>)" +
             WIDTHS},
        {"a split pane replaced",
         head +
             R"(<sheetPr/><sheetViews><sheetView workbookViewId="0"><pane xSplit="2" ySplit="3" topLeftCell="C4" activePane="bottomRight" state="frozen"/><selection pane="topRight"/><selection pane="bottomRight" activeCell="C4" sqref="C4"/></sheetView></sheetViews>)",
         written + R"(<sheetPr/><sheetViews><sheetView workbookViewId="0">)" + FROZEN_VIEW +
             "</sheetView></sheetViews>" + WIDTHS},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto in = dir.file("in.xlsx");
        const auto out = dir.file("out.xlsx");
        literal::write_package(in, literal::one_sheet_workbook(c.before + "<sheetData>" + ROWS +
                                                               "</sheetData></worksheet>"));
        auto book = xlsx::Workbook::load(in);
        xlsx::Worksheet& sheet = book.sheet("Data");
        sheet.set_column_widths({12.5, 8});
        sheet.freeze_header_row();
        book.save(out);
        const std::string xml = checks::entry_text(out, "xl/worksheets/sheet1.xml");
        EXPECT_EQ(part_head(xml), c.after);
        EXPECT_EQ(xml.substr(xml.find("<sheetData")),
                  std::string("<sheetData>") + ROWS + "</sheetData></worksheet>");
        EXPECT_TRUE(checks::package_consistent(out));
        if (checks::outside_readers_available()) {
            EXPECT_TRUE(checks::validates_against_schemas(out));
        }
    }
}

TEST(WorksheetLook, ANewSheetAndAPrefixedOneGetTheSameLook) {
    TempDir dir;
    const auto in = dir.file("in.xlsx");
    const auto out = dir.file("out.xlsx");
    literal::write_package(
        in,
        literal::workbook(
            {{"Data",
              R"(<?xml version="1.0" encoding="UTF-8"?><x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:sheetFormatPr defaultRowHeight="15"/><x:sheetData><x:row r="1"><x:c r="A1"><x:v>1</x:v></x:c></x:row></x:sheetData></x:worksheet>)"}}));
    auto book = xlsx::Workbook::load(in);
    book.sheet("Data").set_column_widths({12.5, 8});
    book.sheet("Data").freeze_header_row();
    xlsx::Worksheet& created = book.create_sheet("New");
    created.append_row({std::string("Name"), std::string("Length [m]")});
    created.set_column_widths({12.5, 8});
    created.freeze_header_row();
    book.save(out);

    EXPECT_EQ(
        part_head(checks::entry_text(out, "xl/worksheets/sheet1.xml"), "<x:sheetData"),
        R"(<?xml version="1.0" encoding="UTF-8"?><x:worksheet xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:sheetViews><x:sheetView workbookViewId="0"><x:pane ySplit="1" topLeftCell="A2" activePane="bottomLeft" state="frozen"/><x:selection pane="bottomLeft" activeCell="A2" sqref="A2"/></x:sheetView></x:sheetViews><x:sheetFormatPr defaultRowHeight="15"/><x:cols><x:col min="1" max="1" width="12.5" customWidth="1"/><x:col min="2" max="2" width="8" customWidth="1"/></x:cols>)");
    const std::string created_xml = checks::entry_text(out, "xl/worksheets/sheet2.xml");
    EXPECT_NE(
        created_xml.find(std::string("<sheetViews><sheetView workbookViewId=\"0\">") + FROZEN_VIEW +
                         "</sheetView></sheetViews><sheetFormatPr "
                         "defaultRowHeight=\"15\"/>" +
                         WIDTHS + "<sheetData>"),
        std::string::npos)
        << created_xml;
    EXPECT_TRUE(checks::package_consistent(out));
    SKIP_WITHOUT_OUTSIDE_READERS();
    EXPECT_TRUE(checks::validates_against_schemas(out));
    const auto view = checks::read_with_openpyxl(out);
    EXPECT_EQ(view.sheets.at("New"), (checks::SheetValues{{"Name", "Length [m]"}}));
}

TEST(WorksheetLook, WidthsExcelCannotShowAreRefused) {
    TempDir dir;
    const auto in = dir.file("in.xlsx");
    literal::write_package(in, literal::one_sheet_workbook(literal::worksheet(ROWS)));
    auto book = xlsx::Workbook::load(in);
    xlsx::Worksheet& sheet = book.sheet("Data");
    for (const double width : {-1.0, 255.5, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(width);
        try {
            sheet.set_column_widths({10, width});
            FAIL() << "accepted";
        } catch (const xlsx::FormatError& error) {
            EXPECT_NE(std::string(error.what()).find("(Excel allows 0 to 255)"), std::string::npos)
                << error.what();
        }
    }
    EXPECT_THROW(sheet.set_column_widths(std::vector<double>(xlsx::MAX_COLUMNS + 1, 10)),
                 xlsx::FormatError);
}

// A styles part of another program: two custom number formats and three cell formats.
constexpr const char* STYLES =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
    R"(<numFmts count="2"><numFmt numFmtId="164" formatCode="0.0"/><numFmt numFmtId="170" formatCode="#,##0.00"/></numFmts>)"
    R"(<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>)"
    R"(<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>)"
    R"(<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)"
    R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)"
    R"(<cellXfs count="3"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>)"
    R"(<xf numFmtId="164" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>)"
    R"(<xf numFmtId="170" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/></cellXfs>)"
    R"(<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>)"
    R"(</styleSheet>)";

// `parts` with STYLES as xl/styles.xml, declared and related as Excel does.
literal::Parts with_styles(literal::Parts parts) {
    for (auto& [name, text] : parts) {
        if (name == "[Content_Types].xml") {
            text.insert(
                text.find("</Types>"),
                R"(<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)");
        } else if (name == "xl/_rels/workbook.xml.rels") {
            text.insert(
                text.find("</Relationships>"),
                R"(<Relationship Id="rIdStyles" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)");
        }
    }
    parts.push_back({"xl/styles.xml", STYLES});
    return parts;
}

std::string between(const std::string& text, const std::string& open, const std::string& close) {
    const auto begin = text.find(open);
    const auto end = text.find(close, begin);
    return begin == std::string::npos || end == std::string::npos
               ? std::string()
               : text.substr(begin, end + close.size() - begin);
}

TEST(WorkbookLook, NumberFormatsJoinTheStylesOrAStylesPartMadeForThem) {
    TempDir dir;
    // Another program's styles: the new format takes the next free id and a cell format of its
    // own; a format that a plain cell format shows already is that one.
    const auto styled = dir.file("styled.xlsx");
    literal::write_package(styled,
                           with_styles(literal::one_sheet_workbook(literal::worksheet(ROWS))));
    auto book = xlsx::Workbook::load(styled);
    EXPECT_EQ(book.add_number_format("0.000"), 3u);
    EXPECT_EQ(book.add_number_format("0.0"), 1u);
    EXPECT_EQ(book.add_number_format("0.000"), 3u);
    book.save(dir.file("styled out.xlsx"));
    const std::string styles = checks::entry_text(dir.file("styled out.xlsx"), "xl/styles.xml");
    EXPECT_EQ(
        between(styles, "<numFmts", "</numFmts>"),
        R"(<numFmts count="3"><numFmt numFmtId="164" formatCode="0.0"/><numFmt numFmtId="170" formatCode="#,##0.00"/><numFmt numFmtId="171" formatCode="0.000"/></numFmts>)");
    EXPECT_EQ(
        between(styles, "<cellXfs", "</cellXfs>"),
        R"(<cellXfs count="4"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>)"
        R"(<xf numFmtId="164" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>)"
        R"(<xf numFmtId="170" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>)"
        R"(<xf numFmtId="171" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/></cellXfs>)");
    // Converted again, the saved workbook keeps its one cell format of three decimals.
    auto reloaded = xlsx::Workbook::load(dir.file("styled out.xlsx"));
    EXPECT_EQ(reloaded.add_number_format("0.000"), 3u);
    EXPECT_TRUE(checks::package_consistent(dir.file("styled out.xlsx")));

    // No styles part: one is made, declared and related, holding Excel's defaults first.
    const auto plain = dir.file("plain.xlsx");
    literal::write_package(plain, literal::one_sheet_workbook(literal::worksheet(ROWS)));
    auto bare = xlsx::Workbook::load(plain);
    EXPECT_EQ(bare.add_number_format("0.000"), 1u);
    const auto out = dir.file("plain out.xlsx");
    bare.save(out);
    const std::string made = checks::entry_text(out, "xl/styles.xml");
    EXPECT_NE(
        made.find(R"(<numFmts count="1"><numFmt numFmtId="164" formatCode="0.000"/></numFmts>)"),
        std::string::npos)
        << made;
    EXPECT_NE(
        made.find(
            R"(<xf numFmtId="164" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/></cellXfs>)"),
        std::string::npos)
        << made;
    EXPECT_NE(
        checks::entry_text(out, "[Content_Types].xml")
            .find(
                R"(<Override PartName="/xl/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>)"),
        std::string::npos);
    EXPECT_NE(checks::entry_text(out, "xl/_rels/workbook.xml.rels")
                  .find(R"(relationships/styles" Target="styles.xml")"),
              std::string::npos);
    EXPECT_TRUE(checks::package_consistent(out));
    SKIP_WITHOUT_OUTSIDE_READERS();
    EXPECT_TRUE(checks::validates_against_schemas(dir.file("styled out.xlsx")));
    EXPECT_TRUE(checks::validates_against_schemas(out));
}

TEST(WorkbookLook, TheWorkbookOpensOnTheSheetAskedWithOnlyItsTabSelected) {
    TempDir dir;
    const std::string selected_view =
        R"(<sheetViews><sheetView tabSelected="1" workbookViewId="0"/></sheetViews>)";
    const auto in = dir.file("in.xlsx");
    // The first sheet's tab is selected, as a program saves it.
    literal::Parts parts = literal::workbook(
        {{"Model",
          std::string(
              R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)") +
              selected_view + "<sheetData>" + ROWS + "</sheetData></worksheet>"},
         {"Results", literal::worksheet(ROWS)}});
    literal::write_package(in, parts);
    auto book = xlsx::Workbook::load(in);
    book.set_active_sheet("Results");
    EXPECT_THROW(book.set_active_sheet("Nowhere"), xlsx::FormatError);
    const auto out = dir.file("out.xlsx");
    book.save(out);
    const std::string workbook = checks::entry_text(out, "xl/workbook.xml");
    EXPECT_NE(workbook.find(R"(<bookViews><workbookView activeTab="1"/></bookViews><sheets>)"),
              std::string::npos)
        << workbook;
    EXPECT_EQ(checks::entry_text(out, "xl/worksheets/sheet1.xml").find("tabSelected"),
              std::string::npos);
    EXPECT_NE(checks::entry_text(out, "xl/worksheets/sheet2.xml")
                  .find(R"(<sheetView tabSelected="1" workbookViewId="0")"),
              std::string::npos);

    // Asked again on the saved file, its sheets read first (as the input check reads them, which
    // leaves their outlines as text): the views are kept, only the tab moves.
    auto again = xlsx::Workbook::load(out);
    again.read_worksheets();
    again.set_active_sheet("Model");
    again.save(dir.file("again.xlsx"));
    EXPECT_NE(checks::entry_text(dir.file("again.xlsx"), "xl/workbook.xml")
                  .find(R"(<bookViews><workbookView activeTab="0"/></bookViews>)"),
              std::string::npos);
    EXPECT_EQ(
        checks::entry_text(dir.file("again.xlsx"), "xl/worksheets/sheet2.xml").find("tabSelected"),
        std::string::npos);
    EXPECT_TRUE(checks::package_consistent(out));
    SKIP_WITHOUT_OUTSIDE_READERS();
    EXPECT_TRUE(checks::validates_against_schemas(out));
}

TEST(WorkbookLook, PrintSetupStandsWhereTheSchemaWantsItAndNamesTheHeaderRow) {
    TempDir dir;
    const auto in = dir.file("in.xlsx");
    // A sheet whose name needs quotes, with margins, a footer and properties of its own.
    literal::write_package(
        in,
        literal::workbook(
            {{"Other", literal::worksheet(ROWS)},
             {"Bob's results",
              std::string(
                  R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)") +
                  R"(<sheetPr><tabColor rgb="FFFF0000"/></sheetPr><sheetData>)" + ROWS +
                  R"(</sheetData><pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/><headerFooter><oddFooter>Page &amp;P</oddFooter></headerFooter></worksheet>)"}}));
    auto book = xlsx::Workbook::load(in);
    book.sheet("Bob's results").print_one_page_wide_with_header();
    const auto out = dir.file("out.xlsx");
    book.save(out);
    const std::string sheet = checks::entry_text(out, "xl/worksheets/sheet2.xml");
    EXPECT_NE(
        sheet.find(R"(<sheetPr><tabColor rgb="FFFF0000"/><pageSetUpPr fitToPage="1"/></sheetPr>)"),
        std::string::npos)
        << sheet;
    EXPECT_NE(
        sheet.find(
            R"(footer="0.3"/><pageSetup orientation="landscape" fitToWidth="1" fitToHeight="0"/><headerFooter>)"),
        std::string::npos)
        << sheet;
    EXPECT_NE(
        checks::entry_text(out, "xl/workbook.xml")
            .find(
                R"(</sheets><definedNames><definedName name="_xlnm.Print_Titles" localSheetId="1">'Bob''s results'!$1:$1</definedName></definedNames>)"),
        std::string::npos)
        << checks::entry_text(out, "xl/workbook.xml");
    EXPECT_TRUE(checks::package_consistent(out));
    SKIP_WITHOUT_OUTSIDE_READERS();
    EXPECT_TRUE(checks::validates_against_schemas(out));
}

}  // namespace
