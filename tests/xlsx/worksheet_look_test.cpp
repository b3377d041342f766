// Column widths and a frozen header row: written where the schema wants them, in every shape of
// worksheet part, without touching the cells.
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

}  // namespace
