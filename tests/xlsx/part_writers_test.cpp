// The small part modules: relationships, content types and the workbook part, checked on the
// exact XML they write back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xlsx/cell_ref.h"
#include "xlsx/content_types.h"
#include "xlsx/errors.h"
#include "xlsx/relationships.h"
#include "xlsx/workbook_part.h"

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

TEST(ContentTypes, OverridesAreSetAndRemovedByPartNameIgnoringCase) {
    xlsx::ContentTypes types(std::string(DECL) + R"(
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/></Types>)");
    types.remove_override("xl/SharedStrings.xml");
    types.set_override("xl/tables/table1.xml", xlsx::CT_TABLE);
    types.ensure_default("rels", xlsx::CT_RELATIONSHIPS);
    types.ensure_default("XML", "ignored/because-present");
    EXPECT_EQ(
        types.serialize(),
        std::string(DECL) +
            R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="xml" ContentType="application/xml"/><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/tables/table1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.table+xml"/></Types>)");
}

// A workbook part as Excel writes it, with the main namespace under the prefix x: as some
// writers bind it, three sheets, names scoped to each and a view on the last sheet.
std::string workbook_xml(const std::string& view) {
    return std::string(DECL) + R"(
<x:workbook xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:rel="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><x:bookViews>)" +
           view +
           R"(</x:bookViews><x:sheets><x:sheet name="A" sheetId="1" rel:id="rId1"/><x:sheet name="B" sheetId="5" rel:id="rId2"/><x:sheet name="C" sheetId="3" state="hidden" rel:id="rId3"/></x:sheets><x:definedNames><x:definedName name="_xlnm.Print_Area" localSheetId="1">B!$A$1:$B$2</x:definedName><x:definedName name="Total">A!$A$1</x:definedName><x:definedName name="Local" localSheetId="2">C!$A$1</x:definedName></x:definedNames></x:workbook>)";
}

TEST(WorkbookPart, RemovingASheetDropsItsNamesAndShiftsLaterScopes) {
    xlsx::WorkbookPart part(workbook_xml(R"(<x:workbookView activeTab="1" firstSheet="1"/>)"),
                            "xl/workbook.xml");
    part.remove_sheet("rId2");
    EXPECT_EQ(
        part.serialize(),
        std::string(DECL) +
            R"(<x:workbook xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:rel="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><x:bookViews><x:workbookView activeTab="0" firstSheet="1"/></x:bookViews><x:sheets><x:sheet name="A" sheetId="1" rel:id="rId1"/><x:sheet name="C" sheetId="3" state="hidden" rel:id="rId3"/></x:sheets><x:definedNames><x:definedName name="Total">A!$A$1</x:definedName><x:definedName name="Local" localSheetId="1">C!$A$1</x:definedName></x:definedNames></x:workbook>)");
}

TEST(WorkbookPart, ReferencesIntoTheRemovedSheetBecomeRefErrors) {
    const struct {
        const char* sheet;
        const char* formula;
        const char* expected;
    } cases[] = {
        {"B", "B!$A$1:$B$2", "#REF!$A$1:$B$2"},
        {"B", "SUM(B!A1,'B'!B2,AB!C1,\"B!x\")", "SUM(#REF!A1,#REF!B2,AB!C1,\"B!x\")"},
        {"Bob's data", "'Bob''s data'!$A$1+'Bob''s data 2'!A1", "#REF!$A$1+'Bob''s data 2'!A1"},
        {"B", "A!B1", "A!B1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formula);
        xlsx::WorkbookPart part(
            std::string(DECL) +
                R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="A" sheetId="1" r:id="rId1"/><sheet name=")" +
                [&] {
                    std::string escaped;
                    xlsx::append_xml_escaped(escaped, c.sheet);
                    return escaped;
                }() +
                R"(" sheetId="2" r:id="rId2"/></sheets><definedNames><definedName name="N">)" +
                [&] {
                    std::string escaped;
                    xlsx::append_xml_escaped(escaped, c.formula);
                    return escaped;
                }() +
                "</definedName></definedNames></workbook>",
            "xl/workbook.xml");
        part.remove_sheet("rId2");
        // Quotes need no escaping in element text; the cases hold no & or <.
        const std::string expected = std::string(R"(<definedName name="N">)") + c.expected;
        EXPECT_NE(part.serialize().find(expected + "</definedName>"), std::string::npos)
            << part.serialize();
    }
}

TEST(WorkbookPart, ActiveTabStaysOnAVisibleSheetInRange) {
    const struct {
        const char* view;
        const char* removed;
        const char* expected_view;
    } cases[] = {
        // The last visible sheet goes: the next one is hidden, so the view wraps to the first.
        {R"(<x:workbookView activeTab="1"/>)", "rId2", R"(<x:workbookView activeTab="0"/>)"},
        {R"(<x:workbookView activeTab="2"/>)", "rId1", R"(<x:workbookView activeTab="0"/>)"},
        {R"(<x:workbookView/>)", "rId3", R"(<x:workbookView/>)"},
        {R"(<x:workbookView/>)", "rId1", R"(<x:workbookView/>)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.view) + " without " + c.removed);
        xlsx::WorkbookPart part(workbook_xml(c.view), "xl/workbook.xml");
        part.remove_sheet(c.removed);
        EXPECT_NE(part.serialize().find(c.expected_view), std::string::npos) << part.serialize();
    }
}

TEST(WorkbookPart, AppendedSheetTakesTheNextIdAndTheWritersPrefixes) {
    xlsx::WorkbookPart part(workbook_xml("<x:workbookView/>"), "xl/workbook.xml");
    part.append_sheet("R&D", "rId9");
    EXPECT_NE(
        part.serialize().find(
            R"(<x:sheet name="C" sheetId="3" state="hidden" rel:id="rId3"/><x:sheet name="R&amp;D" sheetId="6" rel:id="rId9"/></x:sheets>)"),
        std::string::npos)
        << part.serialize();
    EXPECT_EQ(part.defined_names(),
              (std::vector<std::string>{"_xlnm.Print_Area", "Total", "Local"}));
}

TEST(WorkbookPart, LastScopedNameGoneTakesTheEmptyListAlong) {
    xlsx::WorkbookPart part(
        std::string(DECL) +
            R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="A" sheetId="1" r:id="rId1"/><sheet name="B" sheetId="2" r:id="rId2"/></sheets><definedNames><definedName name="_xlnm._FilterDatabase" localSheetId="0" hidden="1">A!$A$1:$C$9</definedName></definedNames><calcPr calcId="191029"/></workbook>)",
        "xl/workbook.xml");
    part.remove_sheet("rId1");
    EXPECT_EQ(
        part.serialize(),
        std::string(DECL) +
            R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="B" sheetId="2" r:id="rId2"/></sheets><calcPr calcId="191029"/></workbook>)");
    EXPECT_THROW(part.remove_sheet("rId1"), xlsx::FormatError);
}

}  // namespace
