// The one writer of cell XML: each kind of value, inline or shared texts, a number cell that only
// ever holds a finite number, and the row writer of the row streams.
#include "xlsx/rows/cell_xml.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "xlsx/parts/shared_string_numbering.h"

namespace {

constexpr double INF = std::numeric_limits<double>::infinity();
constexpr double NAN_VALUE = std::numeric_limits<double>::quiet_NaN();

// Numbers texts in the order of the calls, as a save's table does, and keeps the calls.
class RecordingNumbering : public xlsx::SharedStringNumbering {
public:
    void worksheets_begin() override {}
    // The call is recorded before the lookup, so repeated texts show up in the list too.
    std::size_t index_of(std::string_view text, std::size_t cells) override {
        calls.emplace_back(text, cells);
        // The size is taken before the insertion, so a new text gets the next number from 0, while
        // a known text keeps the one it has. "a", "b", "a" give 0, 1, 0.
        const auto [it, added] = index.try_emplace(std::string(text), index.size());
        return it->second;
    }
    std::size_t index_of_content(std::string_view content, std::size_t cells) override {
        // The prefix keeps ready-made content apart from a plain text of the same characters, in
        // the numbers as well as in the recorded calls.
        return index_of("content:" + std::string(content), cells);
    }
    void refer_again(std::size_t index, std::size_t cells) override {
        // Only the call is kept; a repeated reference adds no text and changes no number.
        calls.emplace_back("again:" + std::to_string(index), cells);
    }
    void worksheets_end() override {}
    std::size_t item_count() const override { return index.size(); }
    std::string_view item(std::size_t) const override { return {}; }
    bool item_is_content(std::size_t) const override { return false; }

    // The map is sorted by text, so the number of a text is its mapped value and not its position.
    std::map<std::string, std::size_t> index;
    std::vector<std::pair<std::string, std::size_t>> calls;
};

// The integer case is -(2^53 + 1), which a double cannot hold, so it shows that integers are not
// written by way of a double. Reals keep a mark of their kind: 12.0 stays apart from the integer
// 12. A cell with neither value nor attributes is left out, but attributes alone keep it as an
// empty element. Outer blanks and line ends bring xml:space="preserve"; blanks between words do
// not.
TEST(CellXml, WritesEachKindOfValue) {
    const struct {
        corvenna::CellValue value;
        std::string attributes;
        std::string expected;
    } cases[] = {
        {std::int64_t{12}, "", R"(<c r="C4"><v>12</v></c>)"},
        {std::int64_t{-9007199254740993}, "", R"(<c r="C4"><v>-9007199254740993</v></c>)"},
        {12.0, "", R"(<c r="C4"><v>12.0</v></c>)"},
        {-0.0, "", R"(<c r="C4"><v>-0.0</v></c>)"},
        {0.1, "", R"(<c r="C4"><v>0.1</v></c>)"},
        {1e16, "", R"(<c r="C4"><v>1e+16</v></c>)"},
        {1e-5, "", R"(<c r="C4"><v>1e-05</v></c>)"},
        // A number cell holds a finite number: what is not one leaves a cell without value.
        {INF, "", ""},
        {-INF, R"( s="4")", R"(<c r="C4" s="4"/>)"},
        {NAN_VALUE, "", ""},
        {true, R"( s="2")", R"(<c r="C4" s="2" t="b"><v>1</v></c>)"},
        {false, "", R"(<c r="C4" t="b"><v>0</v></c>)"},
        {std::string("Y by vector"), R"( s="3")",
         R"(<c r="C4" s="3" t="inlineStr"><is><t>Y by vector</t></is></c>)"},
        {std::string(" M1"), "",
         R"(<c r="C4" t="inlineStr"><is><t xml:space="preserve"> M1</t></is></c>)"},
        {std::string("a&b\n"), "",
         R"(<c r="C4" t="inlineStr"><is><t xml:space="preserve">a&amp;b&#10;</t></is></c>)"},
        {std::string(), "", R"(<c r="C4" t="inlineStr"><is><t></t></is></c>)"},
        {corvenna::CellValue{}, R"( s="5")", R"(<c r="C4" s="5"/>)"},
        {corvenna::CellValue{}, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        std::string out;
        // The row comes before the column: 4, 3 is C4.
        xlsx::append_value_cell(out, 4, 3, c.value, c.attributes);
        EXPECT_EQ(out, c.expected);
    }
}

// The numbering is given the text after escaping, so "A & B" arrives as "A &amp; B". Its second
// use asks again and gets number 0 again, and an empty text is numbered like the others, here as
// 2. Columns 28 to 30 give AB, AC and AD.
TEST(CellXml, TextsBecomeReferencesNumberedInTheirEscapedForm) {
    RecordingNumbering numbering;
    std::string out;
    xlsx::append_value_cell(out, 1, 1, std::string("A & B"), R"( s="3")", &numbering);
    xlsx::append_value_cell(out, 1, 2, std::string("  lead"), "", &numbering);
    xlsx::append_value_cell(out, 2, 28, std::string("A & B"), "", &numbering);
    xlsx::append_value_cell(out, 2, 29, std::string(), "", &numbering);
    xlsx::append_value_cell(out, 2, 30, std::int64_t{7}, "", &numbering);  // no text, no call
    EXPECT_EQ(
        out,
        R"(<c r="A1" s="3" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c>)"
        R"(<c r="AB2" t="s"><v>0</v></c><c r="AC2" t="s"><v>2</v></c><c r="AD2"><v>7</v></c>)");
    EXPECT_EQ(numbering.calls, (std::vector<std::pair<std::string, std::size_t>>{
                                   {"A &amp; B", 1}, {"  lead", 1}, {"A &amp; B", 1}, {"", 1}}));
}

TEST(CellXml, KeptElementsAndStoredTypesGoBackInsideTheirCells) {
    // The kept element is expected unescaped, after the value and before the closing tag of the
    // cell.
    const std::string ext = R"(<extLst><ext uri="{x}"/></extLst>)";
    const struct {
        const char* name;
        // Each case holds its own call, so that writers with different parameters can share one
        // loop. The lambdas that capture by reference use the local ext and must not outlive this
        // test.
        std::function<void(std::string&)> write;
        std::string expected;
    } cases[] = {
        {"number with a tail",
         [&](std::string& out) { xlsx::append_value_cell(out, 2, 1, 1.5, "", nullptr, ext); },
         R"(<c r="A2"><v>1.5</v>)" + ext + "</c>"},
        {"text with a tail",
         [&](std::string& out) {
             // A numbering of its own starts at 0, which the expected reference relies on.
             RecordingNumbering numbering;
             xlsx::append_value_cell(out, 2, 1, std::string("x"), "", &numbering, ext);
         },
         R"(<c r="A2" t="s"><v>0</v>)" + ext + "</c>"},
        {"no value, only a tail",
         [&](std::string& out) { xlsx::append_value_cell(out, 2, 1, {}, "", nullptr, ext); },
         R"(<c r="A2">)" + ext + "</c>"},
        {"error value",
         [](std::string& out) {
             xlsx::append_typed_text_cell(out, 2, 1, "e", "#N/A", R"( s="1")");
         },
         R"(<c r="A2" s="1" t="e"><v>#N/A</v></c>)"},
        {"date",
         [](std::string& out) { xlsx::append_typed_text_cell(out, 2, 1, "d", "2024-01-31"); },
         R"(<c r="A2" t="d"><v>2024-01-31</v></c>)"},
        {"formula with a text result",
         [](std::string& out) {
             // The formula is passed as finished XML and goes out unchanged, whereas the text
             // result is escaped here: a<b becomes a&lt;b. With the last argument false, a text
             // result gets the type "str".
             xlsx::append_formula_cell(out, 2, 1, "", "<f>B1&amp;C1</f>", std::string("a<b"),
                                       false);
         },
         R"(<c r="A2" t="str"><f>B1&amp;C1</f><v>a&lt;b</v></c>)"},
        {"formula with a number result",
         [](std::string& out) {
             xlsx::append_formula_cell(out, 2, 1, R"( s="2")", "<f>1/8</f>", 0.125, false);
         },
         R"(<c r="A2" s="2"><f>1/8</f><v>0.125</v></c>)"},
        {"formula with an error result",
         [](std::string& out) {
             // The last argument marks the text result as an error, which changes the type from
             // "str" to "e".
             xlsx::append_formula_cell(out, 2, 1, "", "<f>1/0</f>", std::string("#DIV/0!"), true);
         },
         R"(<c r="A2" t="e"><f>1/0</f><v>#DIV/0!</v></c>)"},
        {"formula whose result is no finite number keeps no result",
         [](std::string& out) {
             xlsx::append_formula_cell(out, 2, 1, "", "<f>A1</f>", INF, false);
         },
         R"(<c r="A2"><f>A1</f></c>)"},
        {"formula without result",
         [](std::string& out) { xlsx::append_formula_cell(out, 2, 1, "", "<f>A1</f>", {}, false); },
         R"(<c r="A2"><f>A1</f></c>)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out;
        c.write(out);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(RowXml, WritesTheRowsOfAStreamWithTheSameRulesAsEveryCell) {
    RecordingNumbering numbering;
    // These two texts take numbers 0 and 1, so the shared text below must get 2 and a constant 0
    // would be noticed.
    numbering.index_of("x", 1);
    numbering.index_of("y", 1);
    // The ending holds what follows the cell reference, so a text is escaped and numbered once and
    // can then be put into many cells. The 40 cells it stands for are announced in this one call.
    const std::string shared = xlsx::text_cell_ending("A & B", &numbering, 40);
    // Without a numbering the text is written inline.
    const std::string inline_text = xlsx::text_cell_ending(" A & B", nullptr);
    EXPECT_EQ(numbering.calls.back(), std::make_pair(std::string("A &amp; B"), std::size_t{40}));
    std::string out;
    // The row is the last one of a sheet, which gives the longest row number a reference can have.
    xlsx::RowXml row(out, 1048576);
    row.text(1, shared);
    row.text(2, inline_text);
    // Columns may be skipped: this one is H, and column 27 further down needs two letters, AA.
    row.real(8, 2.0);
    row.real(9, -INF);  // not finite: no cell
    row.real(10, NAN_VALUE);
    row.integer(11, 42);
    row.real(27, 0.1);
    row.end();
    EXPECT_EQ(out,
              R"(<row r="1048576"><c r="A1048576" t="s"><v>2</v></c>)"
              R"(<c r="B1048576" t="inlineStr"><is><t xml:space="preserve"> A &amp; B</t></is></c>)"
              R"(<c r="H1048576"><v>2.0</v></c><c r="K1048576"><v>42</v></c>)"
              R"(<c r="AA1048576"><v>0.1</v></c></row>)");

    // Each value written like the general writer writes it.
    for (const double value : {2.0, 0.1, -0.0, 1e16, 1e-5, 123456.789}) {
        SCOPED_TRACE(value);
        std::string by_row;
        xlsx::RowXml one(by_row, 4);
        one.real(3, value);
        // The row above is not ended, so its string stops after the cell. Only the opening tag has
        // to be put in front here to make the two comparable.
        std::string by_cell = "<row r=\"4\">";
        xlsx::append_value_cell(by_cell, 4, 3, value);
        EXPECT_EQ(by_row, by_cell);
    }
}

TEST(RowXml, RowsWrittenInRoomOfTheirOwnAreTheRowsAppendedOneByOne) {
    // Enough rows that the room grows several times past the string's first capacity, after
    // text already in the string; the string holds exactly the rows once the room goes.
    const std::string ending = xlsx::text_cell_ending("M1", nullptr);
    // The callable says where each row goes, so exactly the same calls produce both texts.
    const auto write = [&](auto&& out_of) {
        for (std::uint32_t r = 1; r <= 3000; ++r) {
            xlsx::RowXml row(out_of(), r);
            row.text(1, ending);
            // The last argument is the style, seen as s="2" in the row checked at the end.
            row.real(2, r * 0.1, 2);
            // This number comes as text and is written as it stands.
            row.number(3, "1.525", 2);
            // The row number is unsigned, so it is widened to a signed type before the sign
            // changes; negating it directly would turn 1 into 4294967295.
            row.integer(4, -static_cast<std::int64_t>(r));
            row.real(5, INF);
            row.end();
        }
    };
    std::string one_by_one = "<sheetData>";
    // The return type is spelled out because a lambda otherwise returns by value, and the rows
    // would not reach this string.
    write([&]() -> std::string& { return one_by_one; });
    std::string in_room = "<sheetData>";
    {
        // The block ends the life of this object before the string is compared, since the string
        // is exact only after that.
        xlsx::RowsXml rows(in_room);
        write([&]() -> xlsx::RowsXml& { return rows; });
    }
    EXPECT_EQ(in_room, one_by_one);
    // Two equal texts could still be wrong in the same way, so the last row is also checked
    // against its literal form. It ends after column D because the infinite value in column 5
    // writes no cell.
    EXPECT_NE(
        one_by_one.find(R"(<row r="3000"><c r="A3000" t="inlineStr"><is><t>M1</t></is></c>)"
                        R"(<c r="B3000" s="2"><v>300.0</v></c><c r="C3000" s="2"><v>1.525</v>)"
                        R"(</c><c r="D3000"><v>-3000</v></c></row>)"),
        std::string::npos);
}

}  // namespace
