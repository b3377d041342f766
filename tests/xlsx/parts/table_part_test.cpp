// Table parts as every reader sees them, and the escape of column names.
#include "xlsx/parts/table_part.h"

#include <gtest/gtest.h>

#include <string>

#include "xlsx/errors.h"

namespace {

// Control characters become `_x`, four lower-case hex digits and `_`, so a line feed turns into
// `_x000a_`. Brackets and UTF-8 letters pass unchanged, and each name must decode back to its
// text.
TEST(TablePart, ColumnNamesEscapeWhatTheyCannotHold) {
    const struct {
        std::string text;
        std::string name;
    } cases[] = {
        {"N [kN]", "N [kN]"},
        {"Section\nat [m]", "Section_x000a_at [m]"},
        {"tab\tand\r", "tab_x0009_and_x000d_"},
        {"M\xC3\xBCller", "M\xC3\xBCller"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(xlsx::encode_column_name(c.text), c.name);
        EXPECT_EQ(xlsx::decode_column_name(c.name), c.text);
    }
    // Excel's own escapes, in either case and beyond control characters; what is no escape
    // stays as it is.
    EXPECT_EQ(xlsx::decode_column_name("A_x000A_B_x00E9__x20AC_"), "A\nB\xC3\xA9\xE2\x82\xAC");
    // None of the three is complete: g is no hex digit, `_x41` has two digits instead of four, and
    // `_x0041` lacks the closing underscore.
    EXPECT_EQ(xlsx::decode_column_name("_x00g1_ _x41 _x0041"), "_x00g1_ _x41 _x0041");
}

TEST(TablePart, FactsComeFromTheRootWhateverItsPrefix) {
    // The document owns the nodes and `root` is only a handle into it, so it has to outlive the
    // reading of the facts.
    pugi::xml_document doc;
    const pugi::xml_node root = xlsx::parse_table_part(
        doc,
        R"(<x:table xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" id="7" )"
        R"(name="Forces" displayName="Forces_1" ref="A1:C9" totalsRowCount="1"><x:autoFilter ref="A1:C8"/>)"
        R"(<x:tableColumns count="2"><x:tableColumn id="1" name="Member"/><x:extLst/>)"
        R"(<x:tableColumn id="2" name="N_x000A_[kN]"/></x:tableColumns></x:table>)",
        "book.xlsx: xl/tables/table1.xml");
    const xlsx::TablePartFacts facts = xlsx::table_part_facts(root);
    EXPECT_EQ(facts.name, "Forces");
    EXPECT_EQ(facts.display_name, "Forces_1");
    EXPECT_EQ(facts.id, "7");
    EXPECT_EQ(facts.ref, "A1:C9");
    // The XML has no headerRowCount, and a table without it has one header row.
    EXPECT_EQ(facts.header_rows, 1u);
    EXPECT_EQ(facts.totals_rows, 1u);
    EXPECT_EQ(facts.filter_ref, "A1:C8");
    // The `extLst` between the columns is not taken for a column, and the escaped name comes back
    // decoded.
    EXPECT_EQ(facts.column_names, (std::vector<std::string>{"Member", "N\n[kN]"}));

    pugi::xml_document other;
    try {
        // The XML is well-formed; what is refused is its root element.
        xlsx::parse_table_part(other, "<worksheet/>", "book.xlsx: xl/tables/table2.xml");
        FAIL() << "no FormatError";
    } catch (const xlsx::FormatError& e) {
        EXPECT_STREQ(e.what(), "book.xlsx: xl/tables/table2.xml: not a table part");
    }
}

}  // namespace
