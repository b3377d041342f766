// The schema check itself: sound parts pass, each kind of fault fails with a message that names
// it, and the extensions Excel marks ignorable pass as a conforming consumer would let them.
#include "support/schema_validation.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr const char* SML = R"(xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")";
constexpr const char* MC =
    R"(xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006")";
constexpr const char* X14AC =
    R"(xmlns:x14ac="http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac")";
constexpr const char* XR =
    R"(xmlns:xr="http://schemas.microsoft.com/office/spreadsheetml/2014/revision")";

std::string worksheet(const std::string& root_attributes, const std::string& body) {
    return std::string("<worksheet ") + SML + " " + root_attributes + ">" + body + "</worksheet>";
}

std::string one_cell_sheet(const std::string& cell) {
    return "<sheetData><row r=\"1\">" + cell + "</row></sheetData>";
}

struct Case {
    std::string name;
    std::string part;
    std::string xml;
    bool checked;
    std::string fault;  ///< part of a problem's message; empty for a part that must pass
};

std::vector<Case> cases() {
    const std::string excel_sheet_namespaces =
        std::string(MC) + " " + X14AC + " " + XR + R"( mc:Ignorable="x14ac xr" xr:uid="{0}")";
    const std::string excel_sheet_body =
        R"(<sheetFormatPr defaultRowHeight="15" x14ac:dyDescent="0.25"/>)" +
        one_cell_sheet(R"(<c r="A1"><v>1</v></c>)") + "<x14ac:note>kept by Excel</x14ac:note>";
    const std::string valid_row = R"(<row r="1"/>)";
    const std::string invalid_row = R"(<row r="one"/>)";
    return {
        {"worksheet", "xl/worksheets/sheet1.xml",
         worksheet("", one_cell_sheet(R"(<c r="A1" t="inlineStr"><is><t>x</t></is></c>)")), true,
         ""},
        {"table", "xl/tables/table1.xml",
         std::string("<table ") + SML +
             R"( id="1" name="T" displayName="T" ref="A1:B3"><autoFilter ref="A1:B3"/>)"
             R"(<tableColumns count="2"><tableColumn id="1" name="Name"/>)"
             R"(<tableColumn id="2" name="N [kN]"/></tableColumns></table>)",
         true, ""},
        {"shared strings with xml:space as Excel writes them", "xl/sharedStrings.xml",
         std::string("<sst ") + SML +
             R"( count="1" uniqueCount="1"><si><t xml:space="preserve"> N </t></si></sst>)",
         true, ""},
        {"content types", "[Content_Types].xml",
         R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
         R"(<Default Extension="xml" ContentType="application/xml"/></Types>)",
         true, ""},
        {"relationships", "xl/worksheets/_rels/sheet1.xml.rels",
         R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
         R"(<Relationship Id="rId1" Type="http://t" Target="../tables/table1.xml"/>)"
         R"(</Relationships>)",
         true, ""},
        {"core properties are not checked", "docProps/core.xml",
         R"(<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties"><cp:nonsense/></cp:coreProperties>)",
         false, ""},
        {"ignorable extensions, attributes and elements", "xl/worksheets/sheet1.xml",
         worksheet(excel_sheet_namespaces, excel_sheet_body), true, ""},
        {"the same extensions, not declared ignorable", "xl/worksheets/sheet1.xml",
         worksheet(std::string(X14AC) + " " + XR + R"( xr:uid="{0}")", excel_sheet_body), true,
         "dyDescent"},
        {"alternate content without an understood branch is dropped", "xl/workbook.xml",
         std::string("<workbook ") + SML + " " + MC +
             R"(><mc:AlternateContent><mc:Choice Requires="x15" xmlns:x15="urn:x15">)"
             R"(<x15:absPath url="C:\"/></mc:Choice></mc:AlternateContent>)"
             R"(<sheets><sheet name="S" sheetId="1" r:id="rId1" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"/></sheets></workbook>)",
         true, ""},
        {"alternate content becomes its fallback", "xl/worksheets/sheet1.xml",
         worksheet(MC,
                   R"(<sheetData><mc:AlternateContent><mc:Choice Requires="x" xmlns:x="urn:x">)" +
                       valid_row + "</mc:Choice><mc:Fallback>" + invalid_row +
                       "</mc:Fallback></mc:AlternateContent></sheetData>"),
         true, "'one'"},
        {"an understood choice wins over the fallback", "xl/worksheets/sheet1.xml",
         worksheet(std::string(MC) +
                       R"( xmlns:s="http://schemas.openxmlformats.org/spreadsheetml/2006/main")",
                   R"(<sheetData><mc:AlternateContent><mc:Choice Requires="s">)" + valid_row +
                       "</mc:Choice><mc:Fallback>" + invalid_row +
                       "</mc:Fallback></mc:AlternateContent></sheetData>"),
         true, ""},
        {"unknown namespace that must be understood", "xl/worksheets/sheet1.xml",
         worksheet(std::string(MC) + " " + X14AC + R"( mc:MustUnderstand="x14ac")",
                   one_cell_sheet("")),
         true,
         "mc:MustUnderstand names http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac"},
        {"unknown element", "xl/tables/table1.xml",
         std::string("<table ") + SML +
             R"( id="1" name="T" displayName="T" ref="A1:A2"><autoFiltre ref="A1:A2"/>)"
             R"(<tableColumns count="1"><tableColumn id="1" name="A"/></tableColumns></table>)",
         true, "autoFiltre"},
        {"element out of order", "xl/worksheets/sheet1.xml",
         worksheet("", one_cell_sheet("") + "<dimension ref=\"A1\"/>"), true, "dimension"},
        {"attribute value of the wrong type", "xl/worksheets/sheet1.xml",
         worksheet("", one_cell_sheet(R"(<c r="A1" t="number"><v>1</v></c>)")), true, "'number'"},
        {"count that is no number", "xl/sharedStrings.xml",
         std::string("<sst ") + SML + R"( count="x"><si><t>a</t></si></sst>)", true, "'x'"},
        {"override without a content type", "[Content_Types].xml",
         R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
         R"(<Override PartName="/xl/workbook.xml"/></Types>)",
         true, "ContentType"},
        {"relationship without a type", "_rels/.rels",
         R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
         R"(<Relationship Id="rId1" Target="xl/workbook.xml"/></Relationships>)",
         true, "Type"},
        {"part that is not XML", "xl/worksheets/sheet1.xml", worksheet("", "<sheetData>"), true,
         "not well-formed XML: line 1"},
    };
}

TEST(SchemaValidation, PartsPassOrFailWithTheFaultNamed) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const checks::PartValidation result = checks::validate_part(c.part, c.xml);
        EXPECT_EQ(result.checked, c.checked);
        if (c.fault.empty()) {
            EXPECT_TRUE(result.problems.empty()) << result.problems.front();
        } else {
            std::string messages;
            for (const auto& problem : result.problems) messages += problem + "\n";
            EXPECT_NE(messages.find(c.fault), std::string::npos) << messages;
        }
    }
}

}  // namespace
