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

}  // namespace
