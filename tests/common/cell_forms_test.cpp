#include "common/cell_forms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace corvenna {
namespace {

using corvenna::CellValue;

std::string describe(const CellValue& value) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return "(empty)";
            else if constexpr (std::is_same_v<T, std::string>)
                return "text '" + v + "'";
            else if constexpr (std::is_same_v<T, std::int64_t>)
                return "integer " + std::to_string(v);
            else if constexpr (std::is_same_v<T, double>)
                return "real " + std::to_string(v);
            else
                return v ? "true" : "false";
        },
        value);
}

TEST(IsBlank, EmptyEmptyTextZeroAndFalse) {
    struct Case {
        CellValue value;
        bool expected;
    };
    const Case cases[] = {
        {CellValue{}, true},
        {std::string(), true},
        {std::string(" "), false},
        {std::string("0"), false},
        {std::int64_t{0}, true},
        {std::int64_t{1}, false},
        {0.0, true},
        {-0.0, true},
        {1e-300, false},
        {std::numeric_limits<double>::quiet_NaN(), false},
        {false, true},
        {true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(describe(c.value));
        EXPECT_EQ(is_blank(c.value), c.expected);
    }
}

TEST(TextForm, EveryKindOfValue) {
    struct Case {
        CellValue value;
        const char* expected;
    };
    const Case cases[] = {
        {CellValue{}, ""},
        {std::string("M1"), "M1"},
        {std::string(" m1 "), " m1 "},
        {std::int64_t{12}, "12"},
        {std::int64_t{-5}, "-5"},
        {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808"},
        {true, "True"},
        {false, "False"},
        // Reals: shortest round trip, a whole real keeps ".0".
        {12.0, "12.0"},
        {7.0, "7.0"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {12.5, "12.5"},
        {-12.5, "-12.5"},
        {0.1, "0.1"},
        {1.0 / 3.0, "0.3333333333333333"},
        {0.30000000000000004, "0.30000000000000004"},
        {123456.789, "123456.789"},
        // Fixed up to just below 1e16 and down to 0.0001.
        {1e15, "1000000000000000.0"},
        {9999999999999998.0, "9999999999999998.0"},
        {1e16, "1e+16"},
        {-1e16, "-1e+16"},
        {1.5e16, "1.5e+16"},
        {1.2345e20, "1.2345e+20"},
        {1e100, "1e+100"},
        {0.0001, "0.0001"},
        {0.00012, "0.00012"},
        {0.00001, "1e-05"},
        {0.000099, "9.9e-05"},
        {1.5e-5, "1.5e-05"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(describe(c.value) + " -> " + c.expected);
        EXPECT_EQ(text_form(c.value), c.expected);
    }
}

TEST(NumberForm, NumbersBooleansAndDecimalTexts) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        CellValue value;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {CellValue{}, std::nullopt},
        {std::int64_t{12}, 12.0},
        {12.5, 12.5},
        {true, 1.0},
        {false, 0.0},
        {std::string("12.5"), 12.5},
        {std::string(" 12.5 "), 12.5},
        {std::string("\t12.5\r\n"), 12.5},
        {std::string("+3"), 3.0},
        {std::string("-3"), -3.0},
        {std::string(".5"), 0.5},
        {std::string("5."), 5.0},
        {std::string("1e3"), 1000.0},
        {std::string("1E-3"), 0.001},
        {std::string("-2.5e+2"), -250.0},
        {std::string("007"), 7.0},
        {std::string("123456789012345678901234567890"), 1.2345678901234568e29},
        {std::string("1e-310"), 1e-310},  // subnormal, still a number
        // Beyond a double's range: infinity or zero, never "no number".
        {std::string("1e400"), inf},
        {std::string("-1e400"), -inf},
        {std::string("1e-400"), 0.0},
        {std::string("0.000001e999999999999"), inf},
        {std::string("0e999999"), 0.0},
        // Not numbers.
        {std::string(""), std::nullopt},
        {std::string("   "), std::nullopt},
        {std::string("12,5"), std::nullopt},
        {std::string("1,000"), std::nullopt},
        {std::string("."), std::nullopt},
        {std::string("-"), std::nullopt},
        {std::string("+-1"), std::nullopt},
        {std::string("1e"), std::nullopt},
        {std::string("1e+"), std::nullopt},
        {std::string("e5"), std::nullopt},
        {std::string("1.2.3"), std::nullopt},
        {std::string("1 2"), std::nullopt},
        {std::string("1_000"), std::nullopt},
        {std::string("0x10"), std::nullopt},
        {std::string("inf"), std::nullopt},
        {std::string("-Infinity"), std::nullopt},
        {std::string("nan"), std::nullopt},
        {std::string("12 m"), std::nullopt},
        {std::string("\xef\xbc\x91\xef\xbc\x92"), std::nullopt},  // full-width digits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(describe(c.value));
        EXPECT_EQ(number_form(c.value), c.expected);
    }
}

TEST(NumberForm, KeepsTheSignOfZero) {
    const auto negative_zero = parse_decimal("-0");
    ASSERT_TRUE(negative_zero.has_value());
    EXPECT_TRUE(std::signbit(*negative_zero));
    const auto underflow = parse_decimal("-1e-400");
    ASSERT_TRUE(underflow.has_value());
    EXPECT_EQ(*underflow, 0.0);
    EXPECT_TRUE(std::signbit(*underflow));
}

TEST(TextForm, RealsReadBackToTheSameValue) {
    // The text form of a real is also how a real member name becomes a key: it must not lose
    // precision anywhere in the range.
    const double values[] = {0.1,        2.0 / 3.0, 1e-4,   9.87654321e-5,         123456789.123,
                             1e15 + 0.5, 4.35e17,   5e-324, 1.7976931348623157e308};
    for (const double value : values) {
        SCOPED_TRACE(real_text_form(value));
        EXPECT_EQ(parse_decimal(real_text_form(value)), value);
    }
}

// The number in a key cell (a combination's or member's number): its first run of digits.
TEST(KeyNumber, FirstDigitRunOfTheTextFormAsANonNegativeInteger) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* what;
        corvenna::CellValue value;
        std::optional<std::int64_t> expected;
    } CASES[] = {
        {"flag after", std::string("20*"), 20},
        {"flag before", std::string("*20"), 20},
        {"letters before", std::string("LC 12 b 7"), 12},
        {"surrounding blanks", std::string(" 20 "), 20},
        {"decimal text", std::string("2.5"), 2},
        {"negative text", std::string("-3"), 3},
        {"no digits", std::string("abc"), std::nullopt},
        {"empty text", std::string(""), std::nullopt},
        {"largest int64", std::string("x9223372036854775807"), 9223372036854775807},
        {"digit run beyond 64 bits", std::string("9223372036854775808*"), std::nullopt},
        {"integer", std::int64_t{20}, 20},
        {"negative integer", std::int64_t{-3}, 3},
        {"smallest integer", std::numeric_limits<std::int64_t>::min(), std::nullopt},
        {"whole real", 20.0, 20},
        {"real", 2.5, 2},
        {"negative real", -2.5, 2},
        {"small real", 1e-3, 0},
        {"real beyond 64 bits", 1e19, std::nullopt},
        {"not a number", nan, std::nullopt},
        {"boolean", true, std::nullopt},
        {"empty", std::monostate{}, std::nullopt},
    };
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(corvenna::key_number(c.value), c.expected);
    }
}

}  // namespace
}  // namespace corvenna
