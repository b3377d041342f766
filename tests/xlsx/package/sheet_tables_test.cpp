// The tables of a worksheet: the ids its tableParts names, resolved through its relationships,
// and the table parts its relationships reach.
#include "xlsx/package/sheet_tables.h"

#include <gtest/gtest.h>

namespace {

// The relationships of xl/worksheets/sheet2.xml.
const std::vector<xlsx::Relationship> RELS = {
    {"rId1", xlsx::REL_TYPE_TABLE, "../tables/table1.xml", false},
    {"rId2", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/pivotTable",
     "../pivotTables/pivotTable1.xml", false},
    {"rId3", xlsx::REL_TYPE_TABLE, "https://example.com/t.xml", true},
    {"rId4", "http://purl.oclc.org/ooxml/officeDocument/relationships/table",
     "/xl/tables/table9.xml", false},
    {"rId5", xlsx::REL_TYPE_TABLE, "../tables/table5.xml", false},
};

// Every table part that the relationships reach, named by the sheet or not.
TEST(SheetTables, TablePartsAmongAreTheInternalTableRelationshipsResolved) {
    EXPECT_EQ(xlsx::table_parts_among(RELS, "xl/worksheets/sheet2.xml"),
              (std::vector<std::string>{"xl/tables/table1.xml", "xl/tables/table9.xml",
                                        "xl/tables/table5.xml"}));
}

TEST(SheetTables, EachNamedIdLeadsToATablePartOrNowhere) {
    // In the order named; rId5, which no tablePart names, is none of them.
    const std::vector<xlsx::SheetTablePart> tables = xlsx::sheet_table_parts(
        {"rId4", "rId1", "rId2", "rId3", "rId9", ""}, RELS, "xl/worksheets/sheet2.xml");
    const struct {
        const char* id;
        const char* part;  // "": leads nowhere
    } expected[] = {
        {"rId4", "xl/tables/table9.xml"},  // the strict namespace's table relationship
        {"rId1", "xl/tables/table1.xml"},
        {"rId2", ""},  // a relationship of another kind
        {"rId3", ""},  // outside the package
        {"rId9", ""},  // no such relationship
        {"", ""},      // a tablePart without an id
    };
    ASSERT_EQ(tables.size(), std::size(expected));
    for (std::size_t i = 0; i < tables.size(); ++i) {
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(tables[i].rel_id, expected[i].id);
        EXPECT_EQ(tables[i].part, expected[i].part);
        EXPECT_EQ(tables[i].found(), *expected[i].part != '\0');
        if (!tables[i].found()) {
            EXPECT_EQ(tables[i].fault(),
                      "table relationship '" + std::string(expected[i].id) + "' leads nowhere");
        }
    }
    EXPECT_TRUE(xlsx::sheet_table_parts({}, RELS, "xl/worksheets/sheet2.xml").empty());
}

}  // namespace
