#include "xlsx/package/package_map.h"

#include <gtest/gtest.h>

#include "support/literal_package.h"
#include "support/temp_dir.h"
#include "xlsx/errors.h"
#include "xlsx/package/part_names.h"

namespace {

using Part = std::pair<std::string, std::string>;

constexpr const char* ROOT_RELS =
    R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/>)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="/xl/workbook.xml"/>)"
    R"(</Relationships>)";

// A workbook as a .NET writer stores it: every element under the prefix x:, the relationships
// namespace under a prefix other than r:, a chartsheet between two worksheets and targets both
// absolute and relative.
const std::vector<Part> PREFIXED_WORKBOOK = {
    {"_rels/.rels", ROOT_RELS},
    {"xl/workbook.xml",
     R"(<?xml version="1.0"?><x:workbook xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:rel="http://schemas.openxmlformats.org/officeDocument/2006/relationships">)"
     R"(<x:bookViews><x:workbookView/></x:bookViews><x:sheets>)"
     R"(<x:sheet name="Sections" sheetId="4" rel:id="R9"/>)"
     R"(<x:sheet name="Chart 1" sheetId="2" rel:id="R2"/>)"
     R"(<x:sheet name="Tést &amp; Ü" sheetId="1" rel:id="R1"/>)"
     R"(</x:sheets></x:workbook>)"},
    {"xl/_rels/workbook.xml.rels",
     R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
     R"(<Relationship Id="R1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="/xl/worksheets/sheet1.xml"/>)"
     R"(<Relationship Id="R2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/chartsheet" Target="chartsheets/sheet1.xml"/>)"
     R"(<Relationship Id="R9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="./worksheets/../worksheets/Sheet2.xml"/>)"
     R"(<Relationship Id="R5" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)"
     R"(<Relationship Id="R6" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="http://example.com/" TargetMode="External"/>)"
     R"(</Relationships>)"},
    {"xl/worksheets/sheet1.xml", "<worksheet/>"},
    {"xl/worksheets/sheet2.xml", "<worksheet/>"},  // stored in another case than its target
    {"xl/chartsheets/sheet1.xml", "<chartsheet/>"},
    {"xl/sharedStrings.xml", "<sst/>"},
};

xlsx::PackageMap map_of(const testsupport::TempDir& dir, const std::vector<Part>& parts) {
    const auto path = dir.file("book.xlsx");
    literal::write_package(path, parts);
    return xlsx::read_package_map(xlsx::ZipReader(path));
}

std::vector<Part> with_part(std::vector<Part> parts, const std::string& name,
                            const std::string& content) {
    for (auto& part : parts) {
        if (part.first == name) part.second = content;
    }
    return parts;
}

std::vector<Part> without_part(std::vector<Part> parts, const std::string& name) {
    std::erase_if(parts, [&](const Part& part) { return part.first == name; });
    return parts;
}

// The parts with one more relationship of the workbook.
std::vector<Part> with_workbook_relationship(std::vector<Part> parts, const std::string& type,
                                             const std::string& target) {
    for (auto& [name, content] : parts) {
        if (name != "xl/_rels/workbook.xml.rels") continue;
        content.insert(
            content.rfind("</Relationships>"),
            R"(<Relationship Id="R8" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/)" +
                type + R"(" Target=")" + target + R"("/>)");
    }
    return parts;
}

TEST(PackageMap, FindsSheetsInWorkbookOrderWhateverThePrefixes) {
    const testsupport::TempDir dir;
    const xlsx::PackageMap map = map_of(dir, PREFIXED_WORKBOOK);

    EXPECT_EQ(map.workbook_part, "xl/workbook.xml");
    EXPECT_EQ(map.shared_strings_part, "xl/sharedStrings.xml");
    ASSERT_EQ(map.sheets.size(), 3u);
    EXPECT_EQ(map.sheets[0].name, "Sections");
    EXPECT_EQ(map.sheets[0].part, "xl/worksheets/sheet2.xml");
    EXPECT_EQ(map.sheets[0].rel_id, "R9");
    EXPECT_TRUE(map.sheets[0].is_worksheet);
    EXPECT_EQ(map.sheets[1].name, "Chart 1");
    EXPECT_EQ(map.sheets[1].part, "xl/chartsheets/sheet1.xml");
    EXPECT_FALSE(map.sheets[1].is_worksheet);
    EXPECT_EQ(map.sheets[2].name, "Tést & Ü");
    EXPECT_EQ(map.sheets[2].part, "xl/worksheets/sheet1.xml");
}

TEST(PackageMap, WorkbookWithoutSharedStrings) {
    const testsupport::TempDir dir;
    std::vector<Part> parts = PREFIXED_WORKBOOK;
    parts = with_part(
        parts, "xl/_rels/workbook.xml.rels",
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
        R"(<Relationship Id="R9" Type="http://purl.oclc.org/ooxml/officeDocument/relationships/worksheet" Target="worksheets/sheet2.xml"/>)"
        R"(</Relationships>)");
    parts = with_part(
        parts, "xl/workbook.xml",
        R"(<workbook xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="Only" r:id="R9"/></sheets></workbook>)");
    const xlsx::PackageMap map = map_of(dir, parts);
    EXPECT_EQ(map.shared_strings_part, "");
    ASSERT_EQ(map.sheets.size(), 1u);
    EXPECT_EQ(map.sheets[0].part, "xl/worksheets/sheet2.xml");
    EXPECT_TRUE(map.sheets[0].is_worksheet);  // the strict namespace's worksheet type
}

TEST(PackageMap, PackagesThatAreNoWorkbookFailNamingFileAndPart) {
    const struct {
        const char* what;
        std::vector<Part> parts;
        std::string message_part;
    } CASES[] = {
        {"no package relationships",
         {{"xl/workbook.xml", "<workbook/>"}},
         "names no workbook part"},
        {"workbook part absent",
         {{"_rels/.rels", ROOT_RELS}},
         "the package has no workbook part xl/workbook.xml"},
        // Every part is parsed as the workbook parses it, and worded alike.
        {"broken workbook XML",
         with_part(PREFIXED_WORKBOOK, "xl/workbook.xml", "<workbook><sheets></workbook>"),
         "xl/workbook.xml: malformed XML at byte 20: mismatched tag"},
        {"broken package relationships",
         with_part(PREFIXED_WORKBOOK, "_rels/.rels", "<Relationships>"),
         "_rels/.rels: malformed XML at byte 15: no element found"},
        {"package relationships that are none",
         with_part(PREFIXED_WORKBOOK, "_rels/.rels", "<Types/>"),
         "_rels/.rels: not a relationships part"},
        {"sheet without relationship",
         with_part(
             PREFIXED_WORKBOOK, "xl/workbook.xml",
             R"(<workbook xmlns:r="r"><sheets><sheet name="Lost" r:id="rId77"/></sheets></workbook>)"),
         "sheet 'Lost' of xl/workbook.xml has no relationship to its part (r:id \"rId77\")"},
        {"sheet part absent",
         without_part(
             with_part(
                 PREFIXED_WORKBOOK, "xl/workbook.xml",
                 R"(<workbook xmlns:r="r"><sheets><sheet name="Gone" r:id="R2"/></sheets></workbook>)"),
             "xl/chartsheets/sheet1.xml"),
         "the package has no part xl/chartsheets/sheet1.xml for sheet 'Gone'"},
        {"two sheets of one part",
         with_part(
             PREFIXED_WORKBOOK, "xl/workbook.xml",
             R"(<workbook xmlns:r="r"><sheets><sheet name="One" r:id="R1"/><sheet name="Two" r:id="R1"/></sheets></workbook>)"),
         "sheets 'One' and 'Two' of xl/workbook.xml lead to the same part "
         "xl/worksheets/sheet1.xml"},
        // The shared strings go at the load and the calculation chain at an edit; a sheet or
        // the workbook would go with them.
        {"sheet whose relationship is the shared strings one",
         with_part(
             PREFIXED_WORKBOOK, "xl/workbook.xml",
             R"(<workbook xmlns:r="r"><sheets><sheet name="Words" r:id="R5"/></sheets></workbook>)"),
         "sheet 'Words' of xl/workbook.xml leads to xl/sharedStrings.xml, which the workbook's "
         "relationships also name as its shared strings part"},
        {"calculation chain that is a sheet's part",
         with_workbook_relationship(PREFIXED_WORKBOOK, "calcChain", "worksheets/SHEET1.xml"),
         "sheet 'Tést & Ü' of xl/workbook.xml leads to xl/worksheets/sheet1.xml, which the "
         "workbook's relationships also name as its calculation chain"},
        {"shared strings that are the workbook part",
         with_workbook_relationship(PREFIXED_WORKBOOK, "sharedStrings", "/xl/workbook.xml"),
         "the workbook's relationships name the workbook part xl/workbook.xml as its shared "
         "strings part"},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.what);
        const testsupport::TempDir dir;
        try {
            map_of(dir, c.parts);
            ADD_FAILURE() << "no FormatError";
        } catch (const xlsx::FormatError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(c.message_part), std::string::npos) << message;
            EXPECT_NE(message.find("book.xlsx: "), std::string::npos) << message;
        }
    }
}

TEST(PackageMap, ResolveTarget) {
    const struct {
        const char* source;
        const char* target;
        const char* expected;
    } CASES[] = {
        {"xl/workbook.xml", "worksheets/sheet1.xml", "xl/worksheets/sheet1.xml"},
        {"xl/workbook.xml", "/xl/x.xml", "xl/x.xml"},
        {"xl/worksheets/sheet1.xml", "../tables/table1.xml", "xl/tables/table1.xml"},
        {"xl/worksheets/sheet1.xml", "../../../outside.xml", "outside.xml"},
        {"xl/workbook.xml", "./styles.xml", "xl/styles.xml"},
        {"", "xl/workbook.xml", "xl/workbook.xml"},
        {"", "/xl/workbook.xml", "xl/workbook.xml"},
        {"xl/workbook.xml", "a//b/./c.xml", "xl/a/b/c.xml"},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(std::string(c.source) + " + " + c.target);
        EXPECT_EQ(xlsx::resolve_target(c.source, c.target), c.expected);
    }
}

TEST(PackageMap, RelsPartOf) {
    EXPECT_EQ(xlsx::rels_part_of("xl/workbook.xml"), "xl/_rels/workbook.xml.rels");
    EXPECT_EQ(xlsx::rels_part_of("xl/worksheets/sheet1.xml"),
              "xl/worksheets/_rels/sheet1.xml.rels");
    EXPECT_EQ(xlsx::rels_part_of(""), "_rels/.rels");
}

}  // namespace
