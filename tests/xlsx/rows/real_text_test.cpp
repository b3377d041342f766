// The shortest text of a real: the same bytes as std::to_chars, from the plain force values of a
// result sheet to the ends of the double range, and nothing written beyond the room it has; and
// the quick reading of a short decimal, the same double as std::from_chars.
#include "xlsx/rows/real_text.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::string library_text(double value) {
    char text[64];
    return {text, std::to_chars(text, text + sizeof text, value).ptr};
}

// The text, and whether the bytes after the room were left alone.
std::string shortest_text(double value, bool& kept_outside) {
    char room[xlsx::SHORTEST_REAL_BYTES + 8];
    std::memset(room, '#', sizeof room);
    const char* end = xlsx::put_shortest_real(room, value);
    kept_outside = std::string_view(room + xlsx::SHORTEST_REAL_BYTES, 8) == "########";
    return std::string(static_cast<const char*>(room), end);
}

// Compares every value with the library and reports the first few that differ.
void expect_as_library(const std::vector<double>& values) {
    int differing = 0;
    for (const double value : values) {
        bool kept_outside = false;
        const std::string ours = shortest_text(value, kept_outside);
        const std::string expected = library_text(value);
        if ((ours != expected || !kept_outside) && differing++ < 10) {
            ADD_FAILURE() << "bits " << std::bit_cast<std::uint64_t>(value) << ": " << ours
                          << " against " << expected << (kept_outside ? "" : ", beyond its room");
        }
    }
    EXPECT_EQ(differing, 0);
}

TEST(ShortestReal, LaysOutFixedOrScientificAsTheLibraryDoes) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {0.1, "0.1"},
        {-2872.51204903424, "-2872.51204903424"},
        {4.574999999999999, "4.574999999999999"},
        {123456.789, "123456.789"},
        {12.0, "12"},
        {0.001, "0.001"},
        {0.0001, "1e-04"},
        {0.00012, "0.00012"},
        {1.5e-7, "1.5e-07"},
        {1e16, "1e+16"},
        {123456789012345680.0, "123456789012345680"},
        {5e-324, "5e-324"},
        {-0.0, "-0"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
        {std::numeric_limits<double>::min(), "2.2250738585072014e-308"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        bool kept_outside = false;
        EXPECT_EQ(shortest_text(c.value, kept_outside), c.text);
        EXPECT_TRUE(kept_outside);
        EXPECT_EQ(library_text(c.value), c.text);
    }
}

TEST(ShortestReal, WritesTheLibrarysBytesAcrossTheDoubleRange) {
    std::vector<double> values;
    // Every binary exponent, its power of two and the doubles beside it (the interval of a power
    // of two is narrower below it), both signs; subnormals among them.
    for (int exponent = -1074; exponent <= 1023; ++exponent) {
        const double power = std::ldexp(1.0, exponent);
        for (const double value :
             {power, std::nextafter(power, 0.0),
              std::nextafter(power, std::numeric_limits<double>::infinity())}) {
            values.push_back(value);
            values.push_back(-value);
        }
    }
    // Powers of ten and short decimals at every decimal exponent, and the doubles beside them.
    for (int exponent = -325; exponent <= 308; ++exponent) {
        for (const int digits : {1, 5, 25, 123, 9999999}) {
            char text[32];
            std::snprintf(text, sizeof text, "%de%d", digits, exponent);
            const double value = std::strtod(text, nullptr);
            values.push_back(value);
            values.push_back(std::nextafter(value, 0.0));
        }
    }
    // Random bit patterns, every finite one equally likely.
    std::mt19937_64 random(20270103);
    for (int i = 0; i < 300000; ++i) {
        const double value = std::bit_cast<double>(random());
        if (std::isfinite(value)) values.push_back(value);
    }
    expect_as_library(values);
}

TEST(ShortestReal, WritesTheLibrarysBytesForForcesAsConverted) {
    // Seven significant digits in kips or kip-inches, converted to kN and kNm, as the result
    // sheet holds them; and the section positions, fractions of a member length.
    std::vector<double> values;
    std::mt19937_64 random(31);
    std::uniform_real_distribution<double> force(-5000.0, 5000.0);
    for (int i = 0; i < 200000; ++i) {
        char text[32];
        std::snprintf(text, sizeof text, "%.7g", force(random));
        const double read = std::strtod(text, nullptr);
        values.push_back(read);
        values.push_back(read * 4.4482216152605);
        values.push_back(read * 0.1129848290276167);
    }
    for (int length = 1; length < 2000; ++length) {
        for (int section = 0; section < 5; ++section)
            values.push_back(length * 0.01 * section / 4.0);
    }
    expect_as_library(values);
}

// What from_chars makes of the whole text, if it takes all of it.
std::optional<double> library_reading(std::string_view text) {
    double value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

TEST(ShortDecimal, ReadsWhatItTakesAsTheLibraryDoesAndLeavesTheRest) {
    // Texts it takes, and texts it leaves (an exponent, too many digits, not a number), each of
    // which must then be left untouched for the library.
    const std::vector<std::string> taken = {"0",
                                            "-0",
                                            "7",
                                            "007",
                                            "5.",
                                            ".5",
                                            "-.5",
                                            "-12.5",
                                            "0.000123",
                                            "123456789012345",
                                            "0.1",
                                            "-2872.512",
                                            "99999999999999.9",
                                            "1.00000000000000"};
    const std::vector<std::string> left = {"",
                                           "-",
                                           ".",
                                           "1e5",
                                           "1E5",
                                           "+1",
                                           "1.2.3",
                                           " 1",
                                           "1,5",
                                           "1234567890123456",
                                           "0.1234567890123456",
                                           "inf",
                                           "nan",
                                           "--1",
                                           "0x10"};
    for (const std::string& text : taken) {
        SCOPED_TRACE(text);
        double value = 42;
        ASSERT_TRUE(xlsx::read_short_decimal(text, value));
        const std::optional<double> expected = library_reading(text);
        ASSERT_TRUE(expected.has_value());
        EXPECT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(*expected));
    }
    for (const std::string& text : left) {
        SCOPED_TRACE(text);
        double value = 42;
        EXPECT_FALSE(xlsx::read_short_decimal(text, value));
        EXPECT_EQ(value, 42);
    }
    // Random decimals of 1 to 15 digits with the point anywhere, and the sign on some.
    std::mt19937_64 random(5);
    int differing = 0;
    for (int i = 0; i < 300000; ++i) {
        const int count = 1 + static_cast<int>(random() % 15);
        std::string text = random() % 2 == 0 ? "-" : "";
        const int point = static_cast<int>(random() % static_cast<std::uint64_t>(count + 1));
        for (int d = 0; d < count; ++d) {
            if (d == point) text += '.';
            text += static_cast<char>('0' + random() % 10);
        }
        double value = 0;
        const std::optional<double> expected = library_reading(text);
        if (!xlsx::read_short_decimal(text, value) || !expected ||
            std::bit_cast<std::uint64_t>(value) != std::bit_cast<std::uint64_t>(*expected)) {
            if (differing++ < 10) ADD_FAILURE() << text;
        }
    }
    EXPECT_EQ(differing, 0);
}

}  // namespace
