#include "common/cell_forms.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "common/text.h"

namespace corvenna {

namespace {

// A real's shortest round-trip digits and decimal exponent: value = ±d.ddd × 10^exponent.
struct ShortestDigits {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

ShortestDigits shortest_digits(double value) {
    std::array<char, 32> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::scientific);
    const std::string_view text(buffer.data(),
                                static_cast<std::size_t>(result.ptr - buffer.data()));
    ShortestDigits out;
    std::size_t i = 0;
    if (text[i] == '-') {
        out.negative = true;
        ++i;
    }
    for (; i < text.size() && text[i] != 'e'; ++i) {
        if (text[i] != '.') out.digits += text[i];
    }
    // to_chars writes the exponent as e+XX / e-XX.
    const bool exponent_negative = text[i + 1] == '-';
    int exponent = 0;
    std::from_chars(text.data() + i + 2, text.data() + text.size(), exponent);
    out.exponent = exponent_negative ? -exponent : exponent;
    return out;
}

// The smallest and largest decimal exponents written in fixed notation, as a text form of a
// real reads in the SAF sheets (0.0001 stays fixed, 1e-05 and 1e+16 do not).
constexpr int FIXED_MIN_EXPONENT = -4;
constexpr int FIXED_MAX_EXPONENT = 15;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Decimal exponent of the leading significant digit of a mantissa text such as "0.0012" or
// "120.5" (before its own exponent is applied); only used to tell overflow from underflow.
long long leading_digit_exponent(std::string_view mantissa) {
    const std::size_t point = mantissa.find('.');
    const std::size_t int_end = point == std::string_view::npos ? mantissa.size() : point;
    for (std::size_t i = 0; i < int_end; ++i) {
        if (mantissa[i] != '0') return static_cast<long long>(int_end - i) - 1;
    }
    for (std::size_t i = int_end + 1; i < mantissa.size(); ++i) {
        if (mantissa[i] != '0') return -static_cast<long long>(i - int_end);
    }
    return 0;
}

}  // namespace

bool is_blank(const corvenna::CellValue& value) {
    if (corvenna::is_empty(value)) return true;
    if (const auto* text = std::get_if<std::string>(&value)) return text->empty();
    if (const auto* integer = std::get_if<std::int64_t>(&value)) return *integer == 0;
    if (const auto* real = std::get_if<double>(&value)) return *real == 0.0;
    return !std::get<bool>(value);
}

std::string real_text_form(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";

    const ShortestDigits d = shortest_digits(value);
    std::string out = d.negative ? "-" : "";
    const int count = static_cast<int>(d.digits.size());
    if (d.exponent < FIXED_MIN_EXPONENT || d.exponent > FIXED_MAX_EXPONENT) {
        out += d.digits[0];
        if (count > 1) out += "." + d.digits.substr(1);
        out += d.exponent < 0 ? "e-" : "e+";
        const int magnitude = d.exponent < 0 ? -d.exponent : d.exponent;
        if (magnitude < 10) out += '0';
        out += std::to_string(magnitude);
    } else if (d.exponent < 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
        out += d.digits;
    } else if (count <= d.exponent + 1) {
        out += d.digits;
        out.append(static_cast<std::size_t>(d.exponent + 1 - count), '0');
        out += ".0";
    } else {
        out += d.digits.substr(0, static_cast<std::size_t>(d.exponent + 1));
        out += '.';
        out += d.digits.substr(static_cast<std::size_t>(d.exponent + 1));
    }
    return out;
}

std::string text_form(const corvenna::CellValue& value) {
    if (corvenna::is_empty(value)) return {};
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    if (const auto* integer = std::get_if<std::int64_t>(&value)) return std::to_string(*integer);
    if (const auto* real = std::get_if<double>(&value)) return real_text_form(*real);
    return std::get<bool>(value) ? "True" : "False";
}

std::optional<double> number_form(const corvenna::CellValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return parse_decimal(*text);
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        return static_cast<double>(*integer);
    }
    if (const auto* real = std::get_if<double>(&value)) return *real;
    if (const auto* boolean = std::get_if<bool>(&value)) return *boolean ? 1.0 : 0.0;
    return std::nullopt;
}

std::optional<DecimalSyntax> decimal_syntax(std::string_view text) {
    // Grammar: [+-] (digits [. [digits]] | . digits) [(e|E) [+-] digits]. One pass over the
    // text: the sheet reader checks every number cell of a sheet of a million rows with it.
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* p = begin;
    DecimalSyntax syntax;
    if (p != end && (*p == '+' || *p == '-')) syntax.negative = *p++ == '-';
    syntax.mantissa_begin = static_cast<std::size_t>(p - begin);
    const char* const integer_begin = p;
    while (p != end && is_digit(*p)) ++p;
    bool has_digit = p != integer_begin;
    if (p != end && *p == '.') {
        const char* const fraction_begin = ++p;
        while (p != end && is_digit(*p)) ++p;
        has_digit = has_digit || p != fraction_begin;
    }
    if (!has_digit) return std::nullopt;
    syntax.mantissa_end = static_cast<std::size_t>(p - begin);
    if (p != end && (*p == 'e' || *p == 'E')) {
        ++p;
        bool exponent_negative = false;
        if (p != end && (*p == '+' || *p == '-')) exponent_negative = *p++ == '-';
        const char* const digits_begin = p;
        for (; p != end && is_digit(*p); ++p) {
            // Clamped: any exponent this large already decides between overflow and underflow.
            if (syntax.exponent < 100000) syntax.exponent = syntax.exponent * 10 + (*p - '0');
        }
        if (p == digits_begin) return std::nullopt;
        if (exponent_negative) syntax.exponent = -syntax.exponent;
    }
    if (p != end) return std::nullopt;
    return syntax;
}

std::optional<double> parse_decimal(std::string_view text) {
    text = trim(text);
    const std::optional<DecimalSyntax> syntax = decimal_syntax(text);
    if (!syntax) return std::nullopt;

    // from_chars takes no leading '+' and never depends on the locale.
    const std::string_view unsigned_text = text.substr(syntax->mantissa_begin);
    double magnitude = 0;
    const auto result = std::from_chars(unsigned_text.data(),
                                        unsigned_text.data() + unsigned_text.size(), magnitude);
    if (result.ec == std::errc::result_out_of_range) {
        const std::string_view mantissa =
            text.substr(syntax->mantissa_begin, syntax->mantissa_end - syntax->mantissa_begin);
        const bool overflow = leading_digit_exponent(mantissa) + syntax->exponent > 0;
        magnitude = overflow ? std::numeric_limits<double>::infinity() : 0.0;
    } else if (result.ec != std::errc{} || result.ptr != text.data() + text.size()) {
        return std::nullopt;
    }
    return syntax->negative ? -magnitude : magnitude;
}

std::optional<std::int64_t> first_digit_run(std::string_view text) {
    const auto begin = std::find_if(text.begin(), text.end(), is_digit);
    if (begin == text.end()) return std::nullopt;
    const auto end = std::find_if_not(begin, text.end(), is_digit);
    std::int64_t value = 0;
    const auto [ptr, ec] = std::from_chars(&*begin, &*begin + (end - begin), value);
    if (ec != std::errc()) return std::nullopt;  // too large for 64 bits
    return value;
}

std::optional<std::int64_t> integer_part(double value) {
    const double magnitude = std::trunc(std::fabs(value));
    // 2^63 is the first double beyond the range of int64_t.
    if (!(magnitude < 9223372036854775808.0)) return std::nullopt;
    return static_cast<std::int64_t>(magnitude);
}

std::optional<std::int64_t> key_number(const CellValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return first_digit_run(*text);
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        // |INT64_MIN| has no int64_t; its digits are one past the range, so it gives nothing.
        if (*integer == std::numeric_limits<std::int64_t>::min()) return std::nullopt;
        return *integer < 0 ? -*integer : *integer;
    }
    if (const auto* real = std::get_if<double>(&value)) return integer_part(*real);
    return std::nullopt;
}

}  // namespace corvenna
