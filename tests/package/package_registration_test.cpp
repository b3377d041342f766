#include "package/package_registration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr const char* SST_TYPE =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings";

std::string relationship(const std::string& id, const std::string& target) {
    return R"(<Relationship Id=")" + id +
           R"(" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target=")" +
           target + R"("/>)";
}

TEST(NextRelationshipId, IsOneMoreThanTheHighestNumber) {
    struct Case {
        const char* name;
        std::string xml;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"rId1 to rId5",
         relationship("rId1", "a") + relationship("rId2", "b") + relationship("rId3", "c") +
             relationship("rId4", "d") + relationship("rId5", "e"),
         "rId6"},
        {"compared as numbers", relationship("rId2", "a") + relationship("rId10", "b"), "rId11"},
        {"no ids", "<Relationships/>", "rId1"},
        {"carry into a new digit", relationship("rId99", "a"), "rId100"},
        {"leading zeros", relationship("rId007", "a"), "rId8"},
        {"beyond 64 bits", relationship("rId99999999999999999999", "a"),
         "rId100000000000000000000"},
        {"other ids ignored",
         relationship("R1a2b", "a") + relationship("rIdx", "b") + relationship("rId3", "c"),
         "rId4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(package::next_relationship_id(c.xml), c.expected);
    }
}

TEST(RegisterSharedStrings, InsertsBeforeTheClosingTagOnlyWhereMissing) {
    const std::string types =
        R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="xml" ContentType="application/xml"/></Types>)";
    EXPECT_EQ(
        package::register_in_content_types(types),
        R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
        R"(<Default Extension="xml" ContentType="application/xml"/>)"
        R"(<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>)"
        R"(</Types>)");

    const std::string rels =
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" +
        relationship("rId2", "worksheets/sheet1.xml") + relationship("rId10", "styles.xml") +
        "</Relationships>";
    EXPECT_EQ(
        package::register_in_workbook_relationships(rels),
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" +
            relationship("rId2", "worksheets/sheet1.xml") + relationship("rId10", "styles.xml") +
            R"(<Relationship Id="rId11" Type=")" + SST_TYPE +
            R"(" Target="sharedStrings.xml"/></Relationships>)");

    // Parts that mention sharedStrings anywhere, or lack the closing tag, stay as they are.
    for (const std::string& xml :
         {types.substr(0, types.size() - 8) + "<!-- sharedStrings --></Types>",
          std::string(
              R"(<Types><Override PartName="/xl/sharedStrings.xml" ContentType="x"/></Types>)"),
          std::string("<Types/>")}) {
        SCOPED_TRACE(xml);
        EXPECT_EQ(package::register_in_content_types(xml), xml);
    }
    for (const std::string& xml :
         {rels.substr(0, rels.size() - 16) + relationship("rId3", "sharedStrings.xml") +
              "</Relationships>",
          std::string("<Relationships/>")}) {
        SCOPED_TRACE(xml);
        EXPECT_EQ(package::register_in_workbook_relationships(xml), xml);
    }
}

}  // namespace
