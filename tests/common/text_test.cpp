// The shared rules of text: white space, trimming and the characters of UTF-8 text.
#include "common/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Text, TrimmingStripsOnlyWhatItIsAskedTo) {
    const struct {
        std::string text;
        std::string trimmed;      ///< trim(): the C locale's white space
        std::string xml_trimmed;  ///< XML's blanks only
    } cases[] = {
        {" \t M1 \r\n", "M1", "M1"},
        {"\v\fM 1\f", "M 1", "\v\fM 1\f"},
        {"", "", ""},
        {" \n ", "", ""},
        {"\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0", "\xC2\xA0x\xC2\xA0"},  // no-break spaces stay
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(corvenna::trim(c.text), c.trimmed);
        EXPECT_EQ(corvenna::trim_if(c.text, corvenna::is_xml_blank), c.xml_trimmed);
    }
    EXPECT_EQ(corvenna::trim_if("\"'a b'\"", [](char c) { return c == '"'; }), "'a b'");
}

TEST(Text, Utf8CharactersAreCountedAndCutWhole) {
    const struct {
        std::string text;
        std::size_t characters;
        std::size_t first_two_bytes;  ///< utf8_prefix_bytes(text, 2)
    } cases[] = {
        {"", 0, 0},
        {"ab", 2, 2},
        {"abc", 3, 2},
        {"\xC3\xA4\xE2\x82\xAC!", 3, 5},  // ä, € and !
        {"\xF0\x9F\x98\x80x", 2, 5},      // beyond the BMP
        {"M\xC3\xBC"
         "ller",
         6, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(corvenna::utf8_length(c.text), c.characters);
        EXPECT_EQ(corvenna::utf8_prefix_bytes(c.text, 2), c.first_two_bytes);
    }
}

}  // namespace
