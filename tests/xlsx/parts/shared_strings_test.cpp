/*
 * Checks how a shared strings part is read, once as bare texts and once as items that also keep
 * their markup. Both readers take the XML with the part's name and give back a list in document
 * order, where an item's position is the index that cells refer to. Text comes from plain text and
 * rich-text runs, while phonetic runs add nothing to it. Broken XML and document type declarations
 * raise a FormatError with the part's name and the place.
 */
#include "xlsx/parts/shared_strings.h"

#include <gtest/gtest.h>

#include "xlsx/errors.h"

namespace {

using Items = std::vector<std::string>;

// An item without text still yields an empty string, since dropping it would shift the index of
// the items after it. The prefixed case has four items under a uniqueCount of 999999999 and gets
// four back, so the result follows the elements and not the attribute.
TEST(SharedStrings, ItemTexts) {
    const struct {
        const char* what;
        std::string xml;
        Items expected;
    } CASES[] = {
        {"plain items, whitespace and entities kept",
         R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
         R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="3" uniqueCount="3">)"
         R"(<si><t>LC</t></si><si><t xml:space="preserve"> M1 </t></si><si><t>a &amp; b &lt;c&gt; &#x00FC;</t></si></sst>)",
         {"LC", " M1 ", "a & b <c> ü"}},
        {"rich-text runs joined, their properties ignored",
         R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si>)"
         R"(<r><rPr><b/><sz val="11"/></rPr><t>Axial</t></r><r><t xml:space="preserve"> [k]</t></r></si></sst>)",
         {"Axial [k]"}},
        {"phonetic runs and properties skipped",
         R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>東京</t>)"
         R"(<rPh sb="0" eb="2"><t>トウキョウ</t></rPh><phoneticPr fontId="1"/></si><si><t>x</t></si></sst>)",
         {"東京", "x"}},
        {"prefixed elements, empty items",
         R"(<x:sst xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" uniqueCount="999999999">)"
         R"(<x:si><x:t>one</x:t></x:si><x:si/><x:si><x:t></x:t></x:si><x:si><x:r><x:t>tw</x:t></x:r><x:r><x:t>o</x:t></x:r></x:si></x:sst>)",
         {"one", "", "", "two"}},
        {"escapes kept as stored", R"(<sst><si><t>line_x000D_</t></si></sst>)", {"line_x000D_"}},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(xlsx::parse_shared_strings(c.xml, "xl/sharedStrings.xml"), c.expected);
    }
}

// `runs` stays empty when the text alone says all, and otherwise holds the item's inner XML
// without prefixes or namespace declarations. An attribute such as y:v cannot be kept once its
// declaration is gone, so that item falls back to its text `a` with empty runs.
TEST(SharedStrings, ItemsWithRunsKeepTheirContent) {
    const struct {
        const char* what;
        std::string items;  ///< the `<si>` elements of a part
        std::vector<xlsx::SharedStringItem> expected;
    } CASES[] = {
        {"a plain item is its text alone, with or without its blanks kept",
         R"(<si><t>LC</t></si><si><t xml:space="preserve"> M1 </t></si><si/>)",
         {{"LC", ""}, {" M1 ", ""}, {"", ""}}},
        {"rich-text runs, their properties and blanks as read",
         R"(<si><r><rPr><b/><sz val="11"/><color rgb="FFFF0000"/></rPr><t>Axial</t></r>)"
         R"(<r><t xml:space="preserve"> [k] &amp; &lt;x&gt;</t></r></si>)",
         {{"Axial [k] & <x>",
           R"(<r><rPr><b/><sz val="11"/><color rgb="FFFF0000"/></rPr><t>Axial</t></r>)"
           R"(<r><t xml:space="preserve"> [k] &amp; &lt;x&gt;</t></r>)"}}},
        {"phonetic runs and properties beside a plain text",
         R"(<si><t>東京</t><rPh sb="0" eb="2"><t>トウキョウ</t></rPh><phoneticPr fontId="1"/></si>)",
         {{"東京",
           R"(<t>東京</t><rPh sb="0" eb="2"><t>トウキョウ</t></rPh><phoneticPr fontId="1"/>)"}}},
        {"prefixed elements lose their prefixes, declarations go",
         R"(<x:si xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><x:r>)"
         R"(<x:t>tw</x:t></x:r><x:r xmlns:y="urn:y"><x:t>o</x:t></x:r></x:si>)",
         {{"two", R"(<r><t>tw</t></r><r><t>o</t></r>)"}}},
        {"an attribute of another namespace: the item goes back as its text",
         R"(<si><r><rPr><b y:v="1" xmlns:y="urn:y"/></rPr><t>a</t></r></si>)",
         {{"a", ""}}},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.what);
        // The wrapper makes the main namespace the default one; the prefixed case binds x: on its
        // own `<si>`.
        const std::vector<xlsx::SharedStringItem> items = xlsx::read_shared_string_items(
            "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">" + c.items +
                "</sst>",
            "xl/sharedStrings.xml");
        ASSERT_EQ(items.size(), c.expected.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].text, c.expected[i].text);
            EXPECT_EQ(items[i].runs, c.expected[i].runs);
        }
    }
}

TEST(SharedStrings, LargeTableKeepsEveryItemInOrder) {
    // Must equal the uniqueCount written out in the XML below.
    constexpr int COUNT = 300000;
    std::string xml = R"(<sst uniqueCount="300000">)";
    for (int i = 0; i < COUNT; ++i) xml += "<si><t>M" + std::to_string(i) + "</t></si>";
    xml += "</sst>";
    const Items items = xlsx::parse_shared_strings(xml, "xl/sharedStrings.xml");
    ASSERT_EQ(items.size(), static_cast<std::size_t>(COUNT));
    EXPECT_EQ(items.front(), "M0");
    // A lost item made up for by a doubled one would leave the size and both ends right, so the
    // middle is checked too.
    EXPECT_EQ(items[123456], "M123456");
    EXPECT_EQ(items.back(), "M299999");
}

// Columns count from 0. In `<si><t>a</si></sst>` the name after `</` stands at offset 10, and in
// `<!DOCTYPE sst [` the bracket stands at offset 14.
TEST(SharedStrings, MalformedXmlNamesThePartAndPlace) {
    const struct {
        const char* what;
        const char* xml;
        const char* problem;  ///< what follows "not well-formed XML "
    } CASES[] = {
        {"mismatched tag", "<sst>\n<si><t>a</si></sst>", "(line 2, column 10): mismatched tag"},
        // Entities of its own would be read here and refused by Excel. expat names the place
        // where the declaration's internal subset begins.
        {"document type declaration",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE sst [<!ENTITY m "
         "\"M1\">]><sst><si><t>&m;</t></si></sst>",
         "(line 2, column 14): a document type declaration"},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.what);
        try {
            xlsx::parse_shared_strings(c.xml, "xl/strings.xml");
            // Unlike FAIL, this does not leave the test, so the remaining cases still run.
            ADD_FAILURE() << "no FormatError";
        } catch (const xlsx::FormatError& e) {
            EXPECT_EQ(e.what(), std::string("The shared strings part xl/strings.xml is not "
                                            "well-formed XML ") +
                                    c.problem);
        }
    }
}

}  // namespace
