#include "package/shared_string_part.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

struct Item {
    std::string xml;
    std::optional<std::string> text;
    bool operator==(const Item&) const = default;
};

void PrintTo(const Item& item, std::ostream* os) {
    *os << item.xml << " → " << (item.text ? "'" + *item.text + "'" : "(not plain)");
}

struct Scan {
    std::vector<Item> items;
    std::string declarations;
};

Scan scan(std::string_view xml, std::size_t chunk_size) {
    Scan result;
    package::SharedItemScanner scanner([&](const package::SharedItem& item) {
        result.items.push_back({std::string(item.xml),
                                item.text ? std::optional<std::string>(*item.text) : std::nullopt});
    });
    for (std::size_t at = 0; at < xml.size(); at += chunk_size)
        scanner.feed(xml.substr(at, chunk_size));
    scanner.finish();
    result.declarations = scanner.prefix_declarations();
    return result;
}

TEST(SharedItemScanner, KeepsEveryItemAsStoredAndKnowsThePlainOnes) {
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" count="9" uniqueCount="8">)"
        "<si><t>Plain</t></si>"
        "<si>\n  <t xml:space=\"preserve\"> A &amp; B </t>\n</si>"
        "<si><r><rPr><b/></rPr><t>Ri</t></r><r><t>ch</t></r></si>"
        "<si><t>Kana</t><rPh sb=\"0\" eb=\"1\"><t>k</t></rPh></si>"
        "<si><t/></si>"
        "<si/>"
        "<si><t></t></si>"
        "<si><t>Plain</t></si>"
        "<extLst><ext uri=\"x\"/></extLst></sst>";
    const std::vector<Item> expected = {
        {"<si><t>Plain</t></si>", "Plain"},
        {"<si>\n  <t xml:space=\"preserve\"> A &amp; B </t>\n</si>", " A &amp; B "},
        {"<si><r><rPr><b/></rPr><t>Ri</t></r><r><t>ch</t></r></si>", std::nullopt},
        {"<si><t>Kana</t><rPh sb=\"0\" eb=\"1\"><t>k</t></rPh></si>", std::nullopt},
        {"<si><t/></si>", std::nullopt},
        {"<si/>", std::nullopt},
        {"<si><t></t></si>", ""},
        {"<si><t>Plain</t></si>", "Plain"},
    };
    for (std::size_t chunk = 1; chunk <= xml.size(); ++chunk) {
        SCOPED_TRACE("chunk size " + std::to_string(chunk));
        const Scan got = scan(xml, chunk);
        ASSERT_EQ(got.items, expected);
        ASSERT_EQ(got.declarations, "");
    }
}

TEST(SharedItemScanner, PrefixedPartKeepsItsPrefixBound) {
    const std::string xml =
        R"(<x:sst xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main" )"
        R"(xmlns:mc='http://schemas.openxmlformats.org/markup-compatibility/2006' count="2">)"
        "<x:si><x:t>One</x:t></x:si><x:si><x:r><x:t>Two</x:t></x:r></x:si></x:sst>";
    const Scan got = scan(xml, 5);
    const std::vector<Item> expected = {{"<x:si><x:t>One</x:t></x:si>", "One"},
                                        {"<x:si><x:r><x:t>Two</x:t></x:r></x:si>", std::nullopt}};
    EXPECT_EQ(got.items, expected);
    EXPECT_EQ(got.declarations,
              R"( xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main")"
              R"( xmlns:mc='http://schemas.openxmlformats.org/markup-compatibility/2006')");
    EXPECT_EQ(package::shared_strings_opening(2, got.declarations),
              R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
              R"(<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main")"
              R"( xmlns:x="http://schemas.openxmlformats.org/spreadsheetml/2006/main")"
              R"( xmlns:mc='http://schemas.openxmlformats.org/markup-compatibility/2006')"
              R"( count="2" uniqueCount="2">)");
}

TEST(SharedStringsPart, NewItemKeepsItsBlanks) {
    std::string out;
    package::append_shared_item(out, "  A &amp; B");
    EXPECT_EQ(out, R"(<si><t xml:space="preserve">  A &amp; B</t></si>)");
}

}  // namespace
