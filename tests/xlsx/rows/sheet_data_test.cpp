// The compact cell store: what it reads from `<sheetData>` and the exact rows it writes back.
#include "xlsx/rows/sheet_data.h"

#include <gtest/gtest.h>

#include "xlsx/errors.h"
#include "xlsx/parts/shared_string_numbering.h"

namespace {

using corvenna::CellValue;
using xlsx::detail::SheetData;

// The workbook's texts: three shared strings, then whatever the loads add.
xlsx::detail::TextItems& texts() {
    // A function-local static, built at the first call and then shared by the tests of the
    // process. Texts added by one load are still there for the next, so a test can rely on the
    // indexes 0 to 2 and on nothing behind them.
    static xlsx::detail::TextItems items = {
        {std::string("Name"), {}}, {std::string("  padded "), {}}, {std::string("R&D"), {}}};
    return items;
}

// Loads the rows of a worksheet whose sheetData holds `rows`.
SheetData load(const std::string& rows, bool* saw_shared = nullptr) {
    const std::string xml = "<worksheet><sheetData>" + rows + "</sheetData></worksheet>";
    SheetData data;
    // The count is the literal 3 and not the size of texts(), because that list may have grown in
    // earlier loads while the shared strings remain its first three items.
    const bool shared = data.load(xml, texts(), 3, "book.xlsx: sheet 'S'").refers_to_shared_strings;
    if (saw_shared != nullptr) *saw_shared = shared;
    return data;
}

// The bounds are positions in the stored rows, not sheet row numbers: a sheet with rows 1, 3 and 4
// is written with 0 and 3. Without a numbering as fourth argument the texts come out inline.
std::string written(const SheetData& data) {
    std::string out;
    data.write_rows(0, data.rows().size(), out);
    return out;
}

// A cell that is not stored and one that is stored without a value look the same here; a test that
// must tell them apart asks find itself. The fallback is static so that the returned reference
// outlives the call, and a reference to a found cell's value needs the store to stay alive.
const CellValue& value(const SheetData& data, std::uint32_t row, std::uint32_t column) {
    static const CellValue empty;
    const auto* cell = data.find(row, column);
    return cell == nullptr ? empty : data.value_of(*cell);
}

TEST(SheetData, ReadsEveryCellType) {
    bool saw_shared = false;
    // C1 joins its two runs to "Y by vector" and leaves out the phonetic text "ph". Row 2 goes
    // through the remaining types, with I2 having a style and no value.
    const SheetData data = load(
        R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>2</v></c><c r="C1" t="inlineStr"><is><r><t>Y by</t></r><r><rPr><b/></rPr><t xml:space="preserve"> vector</t></r><rPh sb="0" eb="1"><t>ph</t></rPh></is></c></row>)"
        R"(<row r="2"><c r="A2"><v>12</v></c><c r="B2"><v>12.0</v></c><c r="C2"><v>1E-3</v></c><c r="D2" t="n"><v>99999999999999999999</v></c><c r="E2" t="b"><v>1</v></c><c r="F2" t="e"><v>#N/A</v></c><c r="G2" t="str"><v>plain str</v></c><c r="H2" t="d"><v>2024-01-31T00:00:00</v></c><c r="I2" s="4"/></row>)",
        &saw_shared);
    EXPECT_TRUE(saw_shared);
    EXPECT_EQ(value(data, 1, 1), CellValue(std::string("Name")));
    EXPECT_EQ(value(data, 1, 2), CellValue(std::string("R&D")));
    EXPECT_EQ(value(data, 1, 3), CellValue(std::string("Y by vector")));
    // The way the number is spelt picks the type: 12 is an integer, while 12.0 in the next cell is
    // a double.
    EXPECT_EQ(value(data, 2, 1), CellValue(std::int64_t{12}));
    EXPECT_EQ(value(data, 2, 2), CellValue(12.0));
    EXPECT_EQ(value(data, 2, 3), CellValue(0.001));
    // Twenty nines do not fit in 64 bits, so the value falls back to the nearest double, which is
    // 1e20, instead of failing or wrapping.
    EXPECT_EQ(value(data, 2, 4), CellValue(1e20));
    EXPECT_EQ(value(data, 2, 5), CellValue(true));
    EXPECT_EQ(value(data, 2, 6), CellValue(std::string("#N/A")));
    EXPECT_EQ(value(data, 2, 7), CellValue(std::string("plain str")));
    EXPECT_EQ(value(data, 2, 8), CellValue(std::string("2024-01-31T00:00:00")));
    EXPECT_EQ(value(data, 2, 9), CellValue());
    // I2 reads as empty like the absent J2, but it is stored, since its style has to be written
    // back.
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
    // A formula cell's value is the formula with a leading equals sign; the result from the file
    // lies apart, in the cell's extra record.
    EXPECT_EQ(value(data, 3, 1), CellValue(std::string("=SUM(A1:A2)")));
    EXPECT_EQ(value(data, 3, 2), CellValue(std::string("=A3&\"x\"")));
    EXPECT_EQ(data.extra_of(*data.find(3, 1))->cached, CellValue(std::int64_t{3}));
    // The comparison is of the whole string, so the order of attributes counts too. A1's shared
    // string turns into inline text with its spaces preserved, B3's quotation marks come back
    // escaped although they were read bare, and B4 keeps a shared formula that has an index but no
    // text.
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
    // B1 has a style and an extension but no value, so the extent ends at column 1.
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
    // An empty row survives through what it carries itself: spans or an extension list keep it,
    // while a row with nothing but its number disappears. The number 11E309 lies above the largest
    // double, about 1.8E308, so B1 goes as an empty cell does.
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
        // Writing must be stable: loading the output and writing it again may change nothing more.
        EXPECT_EQ(written(load(once)), once);
    }
}

TEST(SheetData, SetValueKeepsTheStyleDropsTheFormulaAndStaleSpans) {
    SheetData data = load(
        R"(<row r="1" spans="1:2"><c r="A1" s="4"><f>1+1</f><v>2</v></c><c r="B1" s="5"/></row>)");
    // The result is true here because A1 held a formula; the three calls below replace none and
    // return false.
    EXPECT_TRUE(data.set_value(1, 1, std::string("text")));
    EXPECT_FALSE(data.set_value(1, 3, 7.5));
    EXPECT_FALSE(data.set_value(1, 2, CellValue()));  // keeps the formatted cell
    EXPECT_FALSE(data.set_value(4, 2, CellValue()));  // nothing to clear
    // C1 lies outside the old spans of 1:2, and the attribute is gone rather than widened. A1
    // keeps style 4 with its new text.
    EXPECT_EQ(
        written(data),
        R"(<row r="1"><c r="A1" s="4" t="inlineStr"><is><t>text</t></is></c><c r="B1" s="5"/><c r="C1"><v>7.5</v></c></row>)");
    EXPECT_EQ(data.extent(), (xlsx::Extent{1, 3}));
    // Clearing C1 takes the extent back from column 3 to column 1, since B1 between them has only
    // a style.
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
    // Zero is a value, unlike an empty text: B2 takes the extent to row 2 and column 2, while F2
    // further right in the same row still does not count.
    data.set_value(2, 2, std::int64_t{0});
    EXPECT_EQ(data.extent(), (xlsx::Extent{2, 2}));
}

TEST(SheetData, DropsFormattingRowsInARange) {
    SheetData data = load(
        R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="2" ht="9"/><row r="3"><c r="A3" s="1"/></row><row r="4"><c r="A4"><v>4</v></c></row>)");
    // Row 2 has only a height and row 3 only a styled cell, so both go. Row 4 is in the range too
    // but stays for its value, and the upper bound may lie past the last row.
    data.drop_rows_without_values(2, 10);
    EXPECT_EQ(written(data),
              R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="4"><c r="A4"><v>4</v></c></row>)");
}

}  // namespace

TEST(SheetData, TextCellsShowTheWorkbooksTextItselfUntilEdited) {
    // B1 spells the index with blanks around it, and it must still lead to item 2.
    SheetData data = load(
        R"(<row r="1"><c r="A1" t="s"><v>2</v></c><c r="B1" s="1" t="s"><v> 2 </v></c></row>)");
    // The text is the workbook's, however many cells show it: no cell holds a copy.
    EXPECT_EQ(&data.value_of(*data.find(1, 1)), &texts()[2].text);
    EXPECT_EQ(&data.value_of(*data.find(1, 2)), &texts()[2].text);
    data.set_value(1, 2, std::string("R&D 2"));
    EXPECT_EQ(value(data, 1, 2), CellValue(std::string("R&D 2")));
    EXPECT_EQ(value(data, 1, 1), CellValue(std::string("R&D")));
    // The edit gave B1 a text of its own. Had it written into the shared item, A1 would have
    // changed as well.
    EXPECT_EQ(texts()[2].text, CellValue(std::string("R&D")));
    EXPECT_EQ(
        written(data),
        R"(<row r="1"><c r="A1" t="inlineStr"><is><t>R&amp;D</t></is></c><c r="B1" s="1" t="inlineStr"><is><t>R&amp;D 2</t></is></c></row>)");
}

TEST(SheetData, CellsTheRunDidNotChangeGoBackAsRead) {
    // Numbers keep their spelling, such as 1.50 or more digits than a double holds, and inline
    // texts keep their runs and phonetic parts. The fourth case does change: the blanks around the
    // number and the type n, which is the default, are left out.
    const struct {
        const char* cell;
        const char* written;  ///< nullptr: as read
    } CASES[] = {
        {R"(<c r="A1"><v>12345678901234567890</v></c>)", nullptr},
        {R"(<c r="A1" s="2"><v>1.50</v></c>)", nullptr},
        {R"(<c r="A1"><v>-0.0</v></c>)", nullptr},
        {R"(<c r="A1" t="n"><v> 1E-3 </v></c>)", R"(<c r="A1"><v>1E-3</v></c>)"},
        {R"(<c r="A1"><v>12</v></c>)", nullptr},
        {R"(<c r="A1"><v>0.1</v></c>)", nullptr},
        {R"(<c r="A1" t="inlineStr"><is><r><rPr><b/><sz val="11"/></rPr><t>Y by</t></r><r><t xml:space="preserve"> vector</t></r></is></c>)",
         nullptr},
        {R"(<c r="A1" t="inlineStr"><is><t>東京</t><rPh sb="0" eb="2"><t>トウキョウ</t></rPh><phoneticPr fontId="1"/></is></c>)",
         nullptr},
        {R"(<c r="A1" t="inlineStr"><is><t xml:space="preserve"> plain </t></is></c>)", nullptr},
        {R"(<c r="A1"><f>B1*2</f><v>24691357802469135780</v></c>)", nullptr},
        {R"(<c r="A1"><f>B1</f><v>2.50</v></c>)", nullptr},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.cell);
        const std::string row = std::string(R"(<row r="1">)") + c.cell + "</row>";
        const std::string once = written(load(row));
        EXPECT_EQ(once, c.written == nullptr
                            ? row
                            : std::string(R"(<row r="1">)") + c.written + "</row>");
        EXPECT_EQ(written(load(once)), once);
    }
    // A value the run writes is written as any new value is; the runs go with the old text.
    SheetData data = load(
        R"(<row r="1"><c r="A1"><v>12345678901234567890</v></c><c r="B1" t="inlineStr"><is><r><t>a</t></r><r><t>b</t></r></is></c></row>)");
    EXPECT_EQ(value(data, 1, 1), CellValue(12345678901234567890.0));
    EXPECT_EQ(value(data, 1, 2), CellValue(std::string("ab")));
    data.set_value(1, 1, std::int64_t{5});
    // The new text equals the old one, yet the cell still loses its two runs: it is the call that
    // counts, not a difference in value.
    data.set_value(1, 2, std::string("ab"));
    EXPECT_EQ(
        written(data),
        R"(<row r="1"><c r="A1"><v>5</v></c><c r="B1" t="inlineStr"><is><t>ab</t></is></c></row>)");
}

// Numbers the items as a save's table does, and keeps the calls.
class CallsNumbering : public xlsx::SharedStringNumbering {
public:
    void worksheets_begin() override {}
    // Hands out a new number at every call and compares nothing, so an item passed in twice would
    // get two numbers and show in the recorded calls.
    std::size_t index_of(std::string_view text, std::size_t) override {
        calls.push_back("text " + std::string(text));
        return items++;
    }
    // Shares the counter with plain texts, so both kinds are numbered in one sequence.
    std::size_t index_of_content(std::string_view content, std::size_t) override {
        calls.push_back("content " + std::string(content));
        return items++;
    }
    // Takes a number given out before and leaves the counter alone.
    void refer_again(std::size_t index, std::size_t) override {
        calls.push_back("again " + std::to_string(index));
    }
    void worksheets_end() override {}
    std::size_t item_count() const override { return items; }
    std::string_view item(std::size_t) const override { return {}; }
    bool item_is_content(std::size_t) const override { return false; }

    std::size_t items = 0;
    std::vector<std::string> calls;
};

TEST(SheetData, AnItemManyCellsShowIsHandedToTheNumberingOnce) {
    const SheetData data = load(
        R"(<row r="1"><c r="A1" t="s"><v>2</v></c><c r="B1" t="inlineStr"><is><r><t>x</t></r><rPh sb="0" eb="1"><t>y</t></rPh></is></c></row>)"
        R"(<row r="2"><c r="A2" t="s"><v>2</v></c><c r="B2" t="s"><v>0</v></c><c r="C2" t="s"><v>2</v></c></row>)");
    CallsNumbering numbering;
    // Owned by the caller and handed over by pointer together with the numbering, so both must
    // live through the write.
    std::vector<std::size_t> numbered;
    std::string out;
    data.write_rows(0, data.rows().size(), out, {&numbering, &numbered});
    // Item 2 gets number 0 at A1, the rich text 1 at B1 and "Name" 2 at B2; A2 and C2 refer to 0
    // again. Texts arrive already escaped, and a rich text arrives as its markup.
    EXPECT_EQ(numbering.calls, (std::vector<std::string>{"text R&amp;D",
                                                         "content <r><t>x</t></r><rPh sb=\"0\" "
                                                         "eb=\"1\"><t>y</t></rPh>",
                                                         "again 0", "text Name", "again 0"}));
    EXPECT_EQ(
        out,
        R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c></row>)"
        R"(<row r="2"><c r="A2" t="s"><v>0</v></c><c r="B2" t="s"><v>2</v></c><c r="C2" t="s"><v>0</v></c></row>)");
}

TEST(SheetData, APartInPiecesKeepsOnlyWhatLiesOutsideItsRows) {
    const std::string head =
        R"(<?xml version="1.0" encoding="UTF-8"?><worksheet xmlns="urn:m"><dimension ref="A1"/>)"
        R"(<sheetData>)";
    // The run of 300 blanks is longer than the fixed piece sizes below, so some pieces hold
    // nothing but whitespace between rows. None of it may turn up in the outside text.
    const std::string rows =
        "\n  " + std::string(300, ' ') +
        R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1"><v>1.50</v></c></row>)" + "\n\t\n" +
        R"(<row r="2" ht="9"/>)";
    const std::string tail = R"(</sheetData><pageMargins left="0.7"/></worksheet>)";
    const std::string part = head + rows + tail;
    const struct {
        const char* what;
        std::string part;
        std::string outside;
        // Offset in the outside text at which the rows belong. With separate tags that is just
        // behind the start tag; for the empty element it is just behind the element, 25 characters
        // of root tag plus 12.
        std::size_t rows_at;
    } CASES[] = {
        {"rows", part, head + tail, head.size()},
        {"no rows", head + tail, head + tail, head.size()},
        {"an empty sheetData", R"(<worksheet xmlns="urn:m"><sheetData/><x/></worksheet>)",
         R"(<worksheet xmlns="urn:m"><sheetData/><x/></worksheet>)", 37},
    };
    for (const auto& c : CASES) {
        // Pieces of one character split every tag, name and number of the part; the last size
        // hands the part over whole. The result must not depend on where the cuts fall.
        for (const std::size_t piece :
             {std::size_t{1}, std::size_t{5}, std::size_t{64}, c.part.size()}) {
            SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
            SheetData data;
            const xlsx::detail::SheetDataSpan span = data.load(
                [&](const xlsx::detail::PieceSink& feed) {
                    for (std::size_t at = 0; at < c.part.size(); at += piece)
                        feed(std::string_view(c.part).substr(at, piece));
                },
                texts(), 3, "book.xlsx: sheet 'S'");
            EXPECT_EQ(span.outside, c.outside);
            EXPECT_EQ(span.rows_at, c.rows_at);
            EXPECT_EQ(
                written(data),
                c.part == part
                    ? R"(<row r="1"><c r="A1" t="inlineStr"><is><t>Name</t></is></c><c r="B1"><v>1.50</v></c></row><row r="2" ht="9"/>)"
                    : "");
        }
    }
}
