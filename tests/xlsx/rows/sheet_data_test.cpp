// The compact cell store: what it reads from `<sheetData>` and the exact rows it writes back.
#include "xlsx/rows/sheet_data.h"

#include <gtest/gtest.h>

#include "xlsx/errors.h"

namespace {

using corvenna::CellValue;
using xlsx::detail::SheetData;

// The workbook's texts: three shared strings, then whatever the loads add.
xlsx::detail::TextItems& texts() {
    static xlsx::detail::TextItems items = {
        {std::string("Name"), {}}, {std::string("  padded "), {}}, {std::string("R&D"), {}}};
    return items;
}

// Loads the rows of a worksheet whose sheetData holds `rows`.
SheetData load(const std::string& rows, bool* saw_shared = nullptr) {
    const std::string xml = "<worksheet><sheetData>" + rows + "</sheetData></worksheet>";
    SheetData data;
    const bool shared = data.load(xml, texts(), 3, "book.xlsx: sheet 'S'").refers_to_shared_strings;
    if (saw_shared != nullptr) *saw_shared = shared;
    return data;
}

std::string written(const SheetData& data) {
    std::string out;
    data.write_rows(0, data.rows().size(), out);
    return out;
}

const CellValue& value(const SheetData& data, std::uint32_t row, std::uint32_t column) {
    static const CellValue empty;
    const auto* cell = data.find(row, column);
    return cell == nullptr ? empty : data.value_of(*cell);
}

TEST(SheetData, ReadsEveryCellType) {
    bool saw_shared = false;
    const SheetData data = load(
        R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>2</v></c><c r="C1" t="inlineStr"><is><r><t>Y by</t></r><r><rPr><b/></rPr><t xml:space="preserve"> vector</t></r><rPh sb="0" eb="1"><t>ph</t></rPh></is></c></row>)"
        R"(<row r="2"><c r="A2"><v>12</v></c><c r="B2"><v>12.0</v></c><c r="C2"><v>1E-3</v></c><c r="D2" t="n"><v>99999999999999999999</v></c><c r="E2" t="b"><v>1</v></c><c r="F2" t="e"><v>#N/A</v></c><c r="G2" t="str"><v>plain str</v></c><c r="H2" t="d"><v>2024-01-31T00:00:00</v></c><c r="I2" s="4"/></row>)",
        &saw_shared);
    EXPECT_TRUE(saw_shared);
    EXPECT_EQ(value(data, 1, 1), CellValue(std::string("Name")));
    EXPECT_EQ(value(data, 1, 2), CellValue(std::string("R&D")));
    EXPECT_EQ(value(data, 1, 3), CellValue(std::string("Y by vector")));
    EXPECT_EQ(value(data, 2, 1), CellValue(std::int64_t{12}));
    EXPECT_EQ(value(data, 2, 2), CellValue(12.0));
    EXPECT_EQ(value(data, 2, 3), CellValue(0.001));
    EXPECT_EQ(value(data, 2, 4), CellValue(1e20));
    EXPECT_EQ(value(data, 2, 5), CellValue(true));
    EXPECT_EQ(value(data, 2, 6), CellValue(std::string("#N/A")));
    EXPECT_EQ(value(data, 2, 7), CellValue(std::string("plain str")));
    EXPECT_EQ(value(data, 2, 8), CellValue(std::string("2024-01-31T00:00:00")));
    EXPECT_EQ(value(data, 2, 9), CellValue());
    EXPECT_NE(data.find(2, 9), nullptr);
    EXPECT_EQ(value(data, 2, 10), CellValue());
    EXPECT_EQ(value(data, 2, 11), CellValue());
    // The formatted empty cell I2 does not count toward the extent.
    EXPECT_EQ(data.extent(), (xlsx::Extent{2, 8}));
}

TEST(SheetData, WritesTextInlineAndKeepsStylesTypesAndFormulas) {
    const SheetData data = load(
        R"(<row r="1" spans="1:3" ht="20" customHeight="1"><c r="A1" s="1" t="s"><v>1</v></c><c r="B1" t="e"><v>#DIV/0!</v></c><c r="C1" s="2" t="d"><v>2024-01-31</v></c></row>)"
        R"(<row r="3" s="7" customFormat="1"><c r="A3" s="3"><f>SUM(A1:A2)</f><v>3</v></c><c r="B3" t="str"><f t="shared" ref="B3:B4" si="0">A3&amp;"x"</f><v>3x</v></c><c r="C3" t="b"><f>TRUE()</f><v>1</v></c><c r="D3" t="e"><f>1/0</f><v>#DIV/0!</v></c><c r="E3"><f>NOW()</f></c></row>)"
        R"(<row r="4"><c r="B4" t="str"><f t="shared" si="0"/><v>x</v></c></row>)");
    EXPECT_EQ(value(data, 3, 1), CellValue(std::string("=SUM(A1:A2)")));
    EXPECT_EQ(value(data, 3, 2), CellValue(std::string("=A3&\"x\"")));
    EXPECT_EQ(data.extra_of(*data.find(3, 1))->cached, CellValue(std::int64_t{3}));
    EXPECT_EQ(
        written(data),
        R"(<row r="1" spans="1:3" ht="20" customHeight="1"><c r="A1" s="1" t="inlineStr"><is><t xml:space="preserve">  padded </t></is></c><c r="B1" t="e"><v>#DIV/0!</v></c><c r="C1" s="2" t="d"><v>2024-01-31</v></c></row>)"
        R"(<row r="3" s="7" customFormat="1"><c r="A3" s="3"><f>SUM(A1:A2)</f><v>3</v></c><c r="B3" t="str"><f t="shared" ref="B3:B4" si="0">A3&amp;&quot;x&quot;</f><v>3x</v></c><c r="C3" t="b"><f>TRUE()</f><v>1</v></c><c r="D3" t="e"><f>1/0</f><v>#DIV/0!</v></c><c r="E3"><f>NOW()</f></c></row>)"
        R"(<row r="4"><c r="B4" t="str"><f t="shared" si="0"/><v>x</v></c></row>)");
}

TEST(SheetData, KeepsExtensionsOfCellsAndRowsAsTheyWere) {
    const std::string rows =
        R"(<row r="1"><c r="A1"><v>1</v><extLst><ext uri="{X}"><x14:foo xmlns:x14="urn:x" a="&lt;1"/>text</ext></extLst></c>)"
        R"(<c r="B1" s="2"><extLst><ext uri="{Y}"/></extLst></c><extLst><ext uri="{R}"/></extLst></row>)";
    const SheetData data = load(rows);
    EXPECT_FALSE(data.repaired());
    EXPECT_EQ(written(data), rows);
    EXPECT_EQ(data.extent(), (xlsx::Extent{1, 1}));
}

TEST(SheetData, PutsCellsOutOfOrderOrTwiceInOrderAndWritesThemSo) {
    // Cells without r follow the one before; a later duplicate replaces an earlier cell.
    const SheetData data =
        load(R"(<row r="2"><c r="A2"><v>1</v></c><c r="A2"><v>2</v></c><c><v>3</v></c></row>)"
             R"(<row><c r="B3"><v>4</v></c></row>)"
             R"(<row r="5" ht="30"><c r="C5"><v>3</v></c><c r="A5"><v>1</v></c></row>)");
    EXPECT_TRUE(data.repaired());
    EXPECT_EQ(written(data),
              R"(<row r="2"><c r="A2"><v>2</v></c><c r="B2"><v>3</v></c></row>)"
              R"(<row r="3"><c r="B3"><v>4</v></c></row>)"
              R"(<row r="5" ht="30"><c r="A5"><v>1</v></c><c r="C5"><v>3</v></c></row>)");
}

TEST(SheetData, WritesRowsWhoseCellsWriteNothingAsRowsWithoutCells) {
    const struct {
        const char* rows;
        const char* written;
    } CASES[] = {
        {R"(<row r="1" spans="1:2"><c r="A1"/><c r="B1"><v></v></c></row>)",
         R"(<row r="1" spans="1:2"/>)"},
        {R"(<row r="1"><c r="A1"/></row><row r="2"><c r="A2"><v>1</v></c></row>)",
         R"(<row r="2"><c r="A2"><v>1</v></c></row>)"},
        {R"(<row r="1"><c r="A1"/><extLst/></row>)", R"(<row r="1"><extLst/></row>)"},
        // A number beyond the range of a double is an empty cell.
        {R"(<row r="1"><c r="A1"><v>1</v></c><c r="B1"><v>11E309</v></c></row>)",
         R"(<row r="1"><c r="A1"><v>1</v></c></row>)"},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.rows);
        const std::string once = written(load(c.rows));
        EXPECT_EQ(once, c.written);
        EXPECT_EQ(written(load(once)), once);
    }
}

TEST(SheetData, SetValueKeepsTheStyleDropsTheFormulaAndStaleSpans) {
    SheetData data = load(
        R"(<row r="1" spans="1:2"><c r="A1" s="4"><f>1+1</f><v>2</v></c><c r="B1" s="5"/></row>)");
    EXPECT_TRUE(data.set_value(1, 1, std::string("text")));
    EXPECT_FALSE(data.set_value(1, 3, 7.5));
    EXPECT_FALSE(data.set_value(1, 2, CellValue()));  // keeps the formatted cell
    EXPECT_FALSE(data.set_value(4, 2, CellValue()));  // nothing to clear
    EXPECT_EQ(
        written(data),
        R"(<row r="1"><c r="A1" s="4" t="inlineStr"><is><t>text</t></is></c><c r="B1" s="5"/><c r="C1"><v>7.5</v></c></row>)");
    EXPECT_EQ(data.extent(), (xlsx::Extent{1, 3}));
    data.set_value(1, 3, CellValue());
    EXPECT_EQ(data.extent(), (xlsx::Extent{1, 1}));
}

TEST(SheetData, EmptyTextAndFormattingOnlyCellsDoNotReachTheExtent) {
    SheetData data = load(
        R"(<row r="1"><c r="A1" t="inlineStr"><is><t>h</t></is></c></row>)"
        R"(<row r="2" s="3" customFormat="1"><c r="A2" s="3"/><c r="F2" t="inlineStr"><is><t></t></is></c></row>)"
        R"(<row r="3"><c r="G3"><v>-1e999</v></c></row>)"  // written as an empty cell
        R"(<row r="9"><c r="Z9" s="1"/></row>)");
    EXPECT_EQ(data.extent(), (xlsx::Extent{1, 1}));
    data.set_value(2, 2, std::int64_t{0});
    EXPECT_EQ(data.extent(), (xlsx::Extent{2, 2}));
}

TEST(SheetData, DropsFormattingRowsInARange) {
    SheetData data = load(
        R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="2" ht="9"/><row r="3"><c r="A3" s="1"/></row><row r="4"><c r="A4"><v>4</v></c></row>)");
    data.drop_rows_without_values(2, 10);
    EXPECT_EQ(written(data),
              R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="4"><c r="A4"><v>4</v></c></row>)");
}

}  // namespace
