// The workbook part's sheet list and defined names, checked on the exact XML it writes back.
#include "xlsx/parts/workbook_part.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xlsx/errors.h"
#include "xlsx/xml/xml_escape.h"

namespace {

// The expected texts start the root right after this declaration, although workbook_xml puts a
// line break there: that blank is not written back.
constexpr const char* DECL = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";

// A workbook part as Excel writes it, with the main namespace under the prefix x: as some
// writers bind it, three sheets, names scoped to each and a view on the last sheet.
std::string workbook_xml(const std::string& view) {
    // localSheetId is a position in the sheet list counted from 0, not a sheetId. Here 1 is B,
    // whose sheetId is 5, and 2 is the hidden C, whose sheetId is 3.
    return std::string(DECL) + R"(
<x:workbook xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:rel="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><x:bookViews>)" +
           view +
           R"(</x:bookViews><x:sheets><x:sheet name="A" sheetId="1" rel:id="rId1"/><x:sheet name="B" sheetId="5" rel:id="rId2"/><x:sheet name="C" sheetId="3" state="hidden" rel:id="rId3"/></x:sheets><x:definedNames><x:definedName name="_xlnm.Print_Area" localSheetId="1">B!$A$1:$B$2</x:definedName><x:definedName name="Total">A!$A$1</x:definedName><x:definedName name="Local" localSheetId="2">C!$A$1</x:definedName></x:definedNames></x:workbook>)";
}

// Taking B out moves C from position 2 to 1, so the scope of Local drops to 1, Print_Area goes
// with B, and the unscoped Total stays. Active tab 1 would now mean the hidden C and becomes 0,
// while firstSheet keeps its 1.
TEST(WorkbookPart, RemovingASheetDropsItsNamesAndShiftsLaterScopes) {
    xlsx::WorkbookPart part(workbook_xml(R"(<x:workbookView activeTab="1" firstSheet="1"/>)"),
                            "xl/workbook.xml");
    part.remove_sheet("rId2");
    EXPECT_EQ(
        part.serialize(),
        std::string(DECL) +
            R"(<x:workbook xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:rel="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><x:bookViews><x:workbookView activeTab="0" firstSheet="1"/></x:bookViews><x:sheets><x:sheet name="A" sheetId="1" rel:id="rId1"/><x:sheet name="C" sheetId="3" state="hidden" rel:id="rId3"/></x:sheets><x:definedNames><x:definedName name="Total">A!$A$1</x:definedName><x:definedName name="Local" localSheetId="1">C!$A$1</x:definedName></x:definedNames></x:workbook>)");
}

// Only the sheet name is replaced and the cell part stays. `AB!C1` ends in `B!` but names another
// sheet, `"B!x"` is a string literal, and a quoted name matches once its doubled apostrophe is
// read as one.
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
                    // The name is placed inside a quoted attribute and the formula into element
                    // text, so both are escaped before they are joined to the XML.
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
        // The end tag is part of the search, so a formula with anything left over behind the
        // expected text does not match.
        EXPECT_NE(part.serialize().find(expected + "</definedName>"), std::string::npos)
            << part.serialize();
    }
}

// In the second case, removing A moves the active C from 2 to 1; C is hidden, so the view goes to
// 0, which is now B. A view without activeTab means tab 0, and no attribute is added while 0 still
// fits.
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
    // The new sheetId is one above the largest in use: ids 1, 5 and 3 give 6, where the number of
    // sheets plus one would give 4. The ampersand in the name is escaped on writing.
    part.append_sheet("R&D", "rId9");
    EXPECT_NE(
        part.serialize().find(
            R"(<x:sheet name="C" sheetId="3" state="hidden" rel:id="rId3"/><x:sheet name="R&amp;D" sheetId="6" rel:id="rId9"/></x:sheets>)"),
        std::string::npos)
        << part.serialize();
    // A sheet added at the end moves no other sheet's position, so the names stay as they are.
    EXPECT_EQ(part.defined_names(),
              (std::vector<std::string>{"_xlnm.Print_Area", "Total", "Local"}));
}

TEST(WorkbookPart, LastScopedNameGoneTakesTheEmptyListAlong) {
    xlsx::WorkbookPart part(
        std::string(DECL) +
            R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="A" sheetId="1" r:id="rId1"/><sheet name="B" sheetId="2" r:id="rId2"/></sheets><definedNames><definedName name="_xlnm._FilterDatabase" localSheetId="0" hidden="1">A!$A$1:$C$9</definedName></definedNames><calcPr calcId="191029"/></workbook>)",
        "xl/workbook.xml");
    // The only name is scoped to position 0, which is the sheet removed. The `definedNames`
    // element must go with it, and the calcPr that follows must stay.
    part.remove_sheet("rId1");
    EXPECT_EQ(
        part.serialize(),
        std::string(DECL) +
            R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="B" sheetId="2" r:id="rId2"/></sheets><calcPr calcId="191029"/></workbook>)");
    // rId1 has just left the list, so an id that matches no sheet is an error and not a silent
    // no-op.
    EXPECT_THROW(part.remove_sheet("rId1"), xlsx::FormatError);
}

}  // namespace
