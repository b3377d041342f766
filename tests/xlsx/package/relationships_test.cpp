// Relationships parts and the targets between parts, checked on the exact XML they write back.
#include "xlsx/package/relationships.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xlsx/errors.h"
#include "xlsx/package/part_names.h"

namespace {

constexpr const char* DECL = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";

TEST(Relationships, AddsAfterTheHighestIdAndRemovesKeepingTheRest) {
    xlsx::Relationships rels(std::string(DECL) + R"(
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="https://example.com/a?b&amp;c" TargetMode="External"/></Relationships>)",
                             "xl/_rels/workbook.xml.rels");
    EXPECT_FALSE(rels.changed());
    EXPECT_TRUE(rels.list()[1].external);
    EXPECT_EQ(rels.list()[1].target, "https://example.com/a?b&c");
    EXPECT_EQ(rels.add(xlsx::REL_TYPE_TABLE, "../tables/table1.xml"), "rId4");
    EXPECT_EQ(rels.add(xlsx::REL_TYPE_TABLE, "../tables/table2.xml"), "rId5");
    EXPECT_TRUE(rels.remove("rId1"));
    EXPECT_FALSE(rels.remove("rId1"));
    EXPECT_TRUE(rels.changed());
    EXPECT_EQ(
        rels.serialize(),
        std::string(DECL) +
            R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="https://example.com/a?b&amp;c" TargetMode="External"/><Relationship Id="rId4" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/table" Target="../tables/table1.xml"/><Relationship Id="rId5" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/table" Target="../tables/table2.xml"/></Relationships>)");
}

TEST(Relationships, AnIdRemovedAndGivenAgainWritesTheNewEntryAndKeepsWhatElseThePartHolds) {
    xlsx::Relationships rels(
        std::string(DECL) +
            R"(<r:Relationships xmlns:r="http://schemas.openxmlformats.org/package/2006/relationships"><!-- kept --><r:Relationship Id="rId1" Type="http://t/a" Target="a.xml"/><r:Relationship Id="rId2" Type="http://t/b" Target="b.xml"/></r:Relationships>)",
        "xl/worksheets/_rels/sheet1.xml.rels");
    EXPECT_TRUE(rels.remove("rId2"));
    EXPECT_EQ(rels.add(xlsx::REL_TYPE_TABLE, "../tables/table1.xml"), "rId2");
    EXPECT_EQ(rels.find("rId2").target, "../tables/table1.xml");
    EXPECT_EQ(
        rels.serialize(),
        std::string(DECL) +
            R"(<r:Relationships xmlns:r="http://schemas.openxmlformats.org/package/2006/relationships"><!-- kept --><r:Relationship Id="rId1" Type="http://t/a" Target="a.xml"/><r:Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/table" Target="../tables/table1.xml"/></r:Relationships>)");
    // Removed again, the new entry leaves no trace.
    EXPECT_TRUE(rels.remove("rId2"));
    EXPECT_EQ(rels.list().size(), 1u);
    EXPECT_EQ(rels.serialize().find("rId2"), std::string::npos);
}

TEST(Relationships, ANewIdComesAfterTheHighestNumberedOne) {
    const struct {
        std::vector<std::string> ids;
        std::string added;
    } cases[] = {
        {{}, "rId1"},
        {{"rId1", "rId2", "rId3", "rId4", "rId5"}, "rId6"},
        {{"rId2", "rId10"}, "rId11"},                      // by number, not by text
        {{"R7", "rId3"}, "rId4"},                          // ids of another form count as used only
        {{"rId99999999999999999999999", "rId1"}, "rId2"},  // too long for a number
        {{"rId4x", "rId5"}, "rId6"},
    };
    for (const auto& c : cases) {
        std::string xml =
            "<Relationships "
            "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
        for (const std::string& id : c.ids)
            xml += "<Relationship Id=\"" + id + "\" Type=\"http://t\" Target=\"a.xml\"/>";
        xml += "</Relationships>";
        xlsx::Relationships rels(xml, "xl/_rels/workbook.xml.rels");
        EXPECT_EQ(rels.add(xlsx::REL_TYPE_SHARED_STRINGS, "sharedStrings.xml"), c.added)
            << testing::PrintToString(c.ids);
    }
}

TEST(Relationships, KindMatchesTheLastSegmentOfTransitionalAndStrictTypes) {
    xlsx::Relationship rel{"rId1",
                           "http://purl.oclc.org/ooxml/officeDocument/relationships/sharedStrings",
                           "x", false};
    EXPECT_TRUE(xlsx::is_relationship_kind(rel, "sharedStrings"));
    EXPECT_FALSE(xlsx::is_relationship_kind(rel, "Strings"));
    rel.type = xlsx::REL_TYPE_TABLE;
    EXPECT_TRUE(xlsx::is_relationship_kind(rel, "table"));
    EXPECT_FALSE(xlsx::is_relationship_kind(rel, "pivotTable"));
}

TEST(Relationships, RelativeTargetClimbsOutOfTheSourceFolder) {
    const struct {
        const char* source;
        const char* target;
        const char* expected;
    } cases[] = {
        {"xl/worksheets/sheet1.xml", "xl/tables/table1.xml", "../tables/table1.xml"},
        {"xl/workbook.xml", "xl/worksheets/sheet9.xml", "worksheets/sheet9.xml"},
        {"xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml", "sheet2.xml"},
        {"workbook.xml", "xl/tables/t.xml", "xl/tables/t.xml"},
        {"a/b/c/d.xml", "a/x.xml", "../../x.xml"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(xlsx::relative_target(c.source, c.target), c.expected);
    }
}

TEST(Relationships, MalformedPartNamesItself) {
    const struct {
        const char* xml;
        const char* message;
    } cases[] = {
        {"<Relationships><Relationship", "sheet3.xml.rels: malformed XML at byte"},
        {"<Relationships><Relationship Id=\"rId1\" Target=\"a\" Target=\"b\"/></Relationships>",
         "sheet3.xml.rels: malformed XML at byte 50: duplicate attribute"},
        {"<Relationships>\xC3</Relationships>", "sheet3.xml.rels: malformed XML at byte 15"},
        {"<Types/>", "sheet3.xml.rels: not a relationships part"},
        {"<?xml version=\"1.0\" standalonE=\"yes\"?><Relationships/>",
         "sheet3.xml.rels: malformed XML at byte 20: XML declaration not well-formed"},
        {"<Relationships/><Relationships/>",
         "sheet3.xml.rels: malformed XML at byte 16: junk after document element"},
        {"<Relationships><x:a/></Relationships>",
         "sheet3.xml.rels: malformed XML at byte 15: unbound prefix"},
        {"<!DOCTYPE r [<!ENTITY a \"aaaa\">]><Relationships/>",
         "sheet3.xml.rels: malformed XML at byte 12: a document type declaration"},
        {"<Relationships>\x01</Relationships>",
         "sheet3.xml.rels: malformed XML at byte 15: not well-formed"},
        {"<Relationships><Relationship Id=\"rId2\" Target=\"a\"/>"
         "<Relationship Id=\"rId2\" Target=\"b\"/></Relationships>",
         "sheet3.xml.rels: relationship Id 'rId2' is used twice"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xml);
        try {
            xlsx::Relationships(c.xml, "book.xlsx: xl/worksheets/_rels/sheet3.xml.rels");
            ADD_FAILURE() << "no exception";
        } catch (const xlsx::FormatError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

}  // namespace
