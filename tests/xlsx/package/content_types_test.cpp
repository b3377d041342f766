// The content-types part, checked on the exact XML it writes back.
#include "xlsx/package/content_types.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr const char* DECL = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>";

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

// A part's type is its Override, else the Default of its extension, names compared without
// regard to case; and it follows the edits.
TEST(ContentTypes, ThePartsTypeIsItsOverrideElseItsExtensionsDefault) {
    xlsx::ContentTypes types(std::string(DECL) + R"(
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="XML" ContentType="application/xml"/><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Override PartName="/xl/Workbook.xml" ContentType="first"/><Override PartName="/xl/workbook.xml" ContentType="second"/><Override PartName="xl/styles.xml" ContentType="styles"/></Types>)");
    const struct {
        const char* part;
        const char* type;
    } cases[] = {
        {"xl/workbook.xml", "first"},  // the first Override of a name
        {"XL/WORKBOOK.XML", "first"},
        {"xl/styles.xml", "styles"},  // written without its leading '/'
        {"xl/worksheets/sheet1.xml", "application/xml"},
        {"_rels/.rels", "application/vnd.openxmlformats-package.relationships+xml"},
        {"xl/media/image1.png", ""},  // no Default for the extension
        {"xl/a.xml/data", ""},        // a dot in a folder's name is no extension
        {"xl/data", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(types.type_of(c.part), c.type) << c.part;

    types.set_override("xl/tables/Table1.xml", xlsx::CT_TABLE);
    EXPECT_EQ(types.type_of("xl/tables/table1.xml"), xlsx::CT_TABLE);
    types.set_override("xl/styles.xml", "styles, again");
    EXPECT_EQ(types.type_of("xl/styles.xml"), "styles, again");
    // The second Override of a name stands once the first is gone; then the Default.
    types.remove_override("xl/workbook.xml");
    EXPECT_EQ(types.type_of("xl/workbook.xml"), "second");
    types.remove_override("xl/workbook.xml");
    EXPECT_EQ(types.type_of("xl/workbook.xml"), "application/xml");
    types.ensure_default("png", "image/png");
    EXPECT_EQ(types.type_of("xl/media/image1.PNG"), "image/png");
}

}  // namespace
