#include "common/format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace corvenna {
namespace {

TEST(GeneralNumber, WritesLikePercentG) {
    struct Case {
        double value;
        int precision;
        const char* expected;
    };
    const Case cases[] = {
        {0.25, 6, "0.25"},
        {1.0 / 6.0, 6, "0.166667"},
        {5.0 / 6.0, 6, "0.833333"},
        {1.0, 6, "1"},
        {0.0, 6, "0"},
        {-0.0, 6, "-0"},
        {1.0 / 7.0, 4, "0.1429"},
        {1.0 / 9.0, 4, "0.1111"},
        {0.1, 4, "0.1"},
        {1.0 / 12.0, 4, "0.08333"},
        {0.05, 4, "0.05"},
        {123456.0, 6, "123456"},
        {1234567.5, 6, "1.23457e+06"},  // exponent equal to the precision: scientific
        {999999.5, 6, "1e+06"},         // rounding carries into a new digit
        {0.0001, 6, "0.0001"},          // exponent -4 stays fixed
        {0.00001, 6, "1e-05"},          // exponent -5 does not
        {0.000123456789, 4, "0.0001235"},
        {1e100, 6, "1e+100"},
        {-2.5, 6, "-2.5"},
        {0.5, 0, "0.5"},  // precision 0 counts as 1, as printf does
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.expected));
        EXPECT_EQ(general_number(c.value, c.precision), c.expected);
    }
}

TEST(WithThousands, GroupsDigitsInThrees) {
    struct Case {
        std::int64_t value;
        const char* expected;
    };
    const Case cases[] = {
        {0, "0"},
        {999, "999"},
        {1000, "1,000"},
        {100000, "100,000"},
        {1234567, "1,234,567"},
        {-1234, "-1,234"},
        {-999, "-999"},
        {std::numeric_limits<std::int64_t>::min(), "-9,223,372,036,854,775,808"},
        {std::numeric_limits<std::int64_t>::max(), "9,223,372,036,854,775,807"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.expected));
        EXPECT_EQ(with_thousands(c.value), c.expected);
    }
}

TEST(BracketList, NumbersAreBare) {
    EXPECT_EQ(bracket_list(std::vector<std::int64_t>{}), "[]");
    EXPECT_EQ(bracket_list(std::vector<std::int64_t>{3, 7, 12}), "[3, 7, 12]");
    EXPECT_EQ(bracket_list(std::vector<std::int64_t>{-1, 20}), "[-1, 20]");
}

TEST(BracketList, TextsAreQuotedWithEscapes) {
    struct Case {
        std::vector<std::string> texts;
        const char* expected;
    };
    const Case cases[] = {
        {{}, "[]"},
        {{""}, "['']"},
        {{"M12", "M7"}, "['M12', 'M7']"},
        {{" M1 "}, "[' M1 ']"},
        {{"O'Brien"}, R"(['O\'Brien'])"},
        {{"say \"hi\""}, R"(['say "hi"'])"},
        {{"a\\b"}, R"(['a\\b'])"},
        {{"a\nb", "c\rd\te"}, R"(['a\nb', 'c\rd\te'])"},
        {{std::string("x\x01y\x1f", 4)}, R"(['x\x01y\x1f'])"},
        {{"del\x7f"}, R"(['del\x7f'])"},
        {{"nel\xc2\x85"}, R"(['nel\x85'])"},                         // U+0085, a C1 control
        {{"Tr\xc3\xa4ger \xc3\x98"}, "['Tr\xc3\xa4ger \xc3\x98']"},  // letters stay
        {{"\xc2\xa0"}, "['\xc2\xa0']"},                              // U+00A0 is no control
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.expected));
        EXPECT_EQ(bracket_list(c.texts), c.expected);
    }
}

TEST(ShortestNumber, ReadsBackToTheSameValue) {
    struct Case {
        double value;
        const char* expected;
    };
    const Case cases[] = {
        {0.1, "0.1"},
        {12.0, "12"},
        {-0.0, "-0"},
        {0.30000000000000004, "0.30000000000000004"},
        {123456789012.0, "123456789012"},
        {1e16, "1e+16"},
        {1.5e-7, "1.5e-07"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.expected));
        EXPECT_EQ(shortest_number(c.value), c.expected);
    }
}

TEST(PathText, KeepsNonAsciiLettersAndBlanks) {
    const std::string text = "Projekt \xc3\x98st/Tr\xc3\xa4ger M\xc3\xbcller.xlsx";
    const std::filesystem::path path = path_from_text(text);
    EXPECT_TRUE(path.filename() == std::filesystem::path(u8"Tr\u00e4ger M\u00fcller.xlsx"));
    EXPECT_EQ(path_text(path), text);
}

}  // namespace
}  // namespace corvenna
