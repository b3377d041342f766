#include "package/inline_cell_scanner.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

struct Rewrite {
    std::string xml;                 ///< the part with its convertible cells as references
    std::vector<std::string> texts;  ///< item texts in index order
};

// Rewrites `xml` fed in pieces of `chunk_size` bytes, numbering texts in order of first meeting.
Rewrite rewrite(std::string_view xml, std::size_t chunk_size) {
    Rewrite result;
    std::map<std::string, std::size_t, std::less<>> index;
    package::InlineCellScanner scanner(
        [&](std::string_view text) { result.xml.append(text); },
        [&](const package::InlineCell& cell) {
            auto found = index.find(cell.text);
            if (found == index.end()) {
                found = index.emplace(std::string(cell.text), result.texts.size()).first;
                result.texts.emplace_back(cell.text);
            }
            package::append_shared_cell(result.xml, cell, found->second);
        });
    for (std::size_t at = 0; at < xml.size(); at += chunk_size) {
        scanner.feed(xml.substr(at, chunk_size));
    }
    scanner.finish();
    return result;
}

struct Case {
    const char* name;
    std::string input;
    std::string expected;  ///< empty: the input unchanged
    std::vector<std::string> texts;
};

const std::vector<Case> CASES = {
    {"plain cell",
     R"(<row r="1"><c r="A1" t="inlineStr"><is><t>Hello</t></is></c></row>)",
     R"(<row r="1"><c r="A1" t="s"><v>0</v></c></row>)",
     {"Hello"}},
    {"style before the type",
     R"(<c r="B2" s="3" t="inlineStr"><is><t>x</t></is></c>)",
     R"(<c r="B2" s="3" t="s"><v>0</v></c>)",
     {"x"}},
    {"style after the type",
     R"(<c r="B2" t="inlineStr" s="3"><is><t>x</t></is></c>)",
     R"(<c r="B2" t="s" s="3"><v>0</v></c>)",
     {"x"}},
    {"type first, single quotes, line breaks between attributes",
     "<c t='inlineStr'\n  r=\"C1\"\t><is><t>y</t></is></c>",
     "<c t='s'\n  r=\"C1\"\t><v>0</v></c>",
     {"y"}},
    {"blanks kept under xml:space",
     R"(<c r="A1" t="inlineStr"><is><t xml:space="preserve">  lead</t></is></c>)",
     R"(<c r="A1" t="s"><v>0</v></c>)",
     {"  lead"}},
    {"escaped text stays escaped",
     R"(<c r="A1" t="inlineStr"><is><t>A &amp; B &lt;1&gt;</t></is></c>)",
     R"(<c r="A1" t="s"><v>0</v></c>)",
     {"A &amp; B &lt;1&gt;"}},
    {"non-ASCII text",
     R"(<c r="A1" t="inlineStr"><is><t>Träger ø12 – 梁</t></is></c>)",
     R"(<c r="A1" t="s"><v>0</v></c>)",
     {"Träger ø12 – 梁"}},
    {"empty t element and empty text",
     R"(<c r="A1" t="inlineStr"><is><t/></is></c><c r="A2" t="inlineStr"><is><t></t></is></c>)",
     R"(<c r="A1" t="s"><v>0</v></c><c r="A2" t="s"><v>0</v></c>)",
     {""}},
    {"repeated texts share an index",
     R"(<c r="A1" t="inlineStr"><is><t>a</t></is></c><c r="B1"><v>2</v></c>)"
     R"(<c r="C1" t="inlineStr"><is><t>b</t></is></c><c r="D1" t="inlineStr"><is><t>a</t></is></c>)",
     R"(<c r="A1" t="s"><v>0</v></c><c r="B1"><v>2</v></c>)"
     R"(<c r="C1" t="s"><v>1</v></c><c r="D1" t="s"><v>0</v></c>)",
     {"a", "b"}},
    {"rich-text runs",
     R"(<c r="A1" t="inlineStr"><is><r><t>a</t></r><r><t>b</t></r></is></c>)",
     "",
     {}},
    {"whitespace before is", R"(<c r="A1" t="inlineStr"> <is><t>a</t></is></c>)", "", {}},
    {"whitespace inside is", "<c r=\"A1\" t=\"inlineStr\"><is>\n<t>a</t></is></c>", "", {}},
    {"whitespace after t", R"(<c r="A1" t="inlineStr"><is><t>a</t> </is></c>)", "", {}},
    {"empty is", R"(<c r="A1" t="inlineStr"><is/></c>)", "", {}},
    {"cell without content", R"(<c r="A1" t="inlineStr"/><c r="A2" s="1"/>)", "", {}},
    {"CDATA text", R"(<c r="A1" t="inlineStr"><is><t><![CDATA[a]]></t></is></c>)", "", {}},
    {"other element than t", R"(<c r="A1" t="inlineStr"><is><tx>a</tx></is></c>)", "", {}},
    {"other cell types",
     R"(<c r="A1" t="str"><f>B1</f><v>x</v></c><c r="A2" s="1"><v>2</v></c><c r="A3" t="s"><v>0</v></c>)",
     "",
     {}},
    {"inlineStr in another attribute",
     R"(<c r="A1" x="inlineStr" t="n"><is><t>a</t></is></c><c r="A2" tt="inlineStr"><is><t>a</t></is></c>)",
     "",
     {}},
    {"elements starting with c",
     R"(<cols><col min="1" max="2"/></cols><cfRule type="x"/>)",
     "",
     {}},
    {"part cut off inside a cell", R"(<c r="A1" t="inlineStr"><is><t>abc)", "", {}},
    {"part cut off after <", R"(<c r="A1"><v>1</v></c><)", "", {}},
};

TEST(InlineCellScanner, RewritesConvertibleCellsAndLeavesTheRest) {
    for (const Case& c : CASES) {
        SCOPED_TRACE(c.name);
        const std::string expected = c.expected.empty() ? c.input : c.expected;
        // Every chunk size, so that every cell is also cut at every one of its bytes.
        for (std::size_t chunk = 1; chunk <= c.input.size(); ++chunk) {
            SCOPED_TRACE("chunk size " + std::to_string(chunk));
            const Rewrite got = rewrite(c.input, chunk);
            ASSERT_EQ(got.xml, expected);
            ASSERT_EQ(got.texts, c.texts);
        }
    }
}

TEST(InlineCellScanner, CellLongerThanTheCarriedPieceCrossesManyChunks) {
    const std::string text(300000, 'x');
    const std::string xml = R"(<row><c r="A1" t="inlineStr"><is><t>)" + text +
                            R"(</t></is></c><c r="B1" t="inlineStr"><is><t>b</t></is></c></row>)";
    for (std::size_t chunk : {7u, 4096u, 65536u, 1u << 20}) {
        SCOPED_TRACE("chunk size " + std::to_string(chunk));
        const Rewrite got = rewrite(xml, chunk);
        EXPECT_EQ(got.xml,
                  R"(<row><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c></row>)");
        ASSERT_EQ(got.texts.size(), 2u);
        EXPECT_EQ(got.texts[0], text);
    }
}

}  // namespace

namespace {

TEST(FindPair, FindsThePairAtEveryOffsetAndNothingFalse) {
    // Bytes that differ from '<' and 'c' only in the high bit must not count.
    const std::string filler =
        "\xBC\xE3"
        "abc<x c<<";
    for (std::size_t length = 2; length <= 40; ++length) {
        std::string text;
        while (text.size() < length) text += filler;
        text.resize(length);
        if (text.back() == '<') text.back() = 'z';
        SCOPED_TRACE("length " + std::to_string(length));
        ASSERT_EQ(package::detail::find_pair(text, 0, '<', 'c'), std::string::npos);
        for (std::size_t at = 0; at + 1 < length; ++at) {
            std::string with_pair = text;
            with_pair[at] = '<';
            with_pair[at + 1] = 'c';
            const std::size_t expected = with_pair.find("<c");
            ASSERT_EQ(package::detail::find_pair(with_pair, 0, '<', 'c'), expected)
                << "pair at " << at;
            ASSERT_EQ(package::detail::find_pair(with_pair, at, '<', 'c'), at);
        }
        std::string ending = text;
        ending.back() = '<';  // may continue in the next chunk
        ASSERT_EQ(package::detail::find_pair(ending, 0, '<', 'c'), length - 1);
    }
}

}  // namespace
