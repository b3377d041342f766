#include "package/package_registration.h"

namespace package {

namespace {

constexpr std::string_view MARKER = "sharedStrings";

bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// Inserts `element` before the last `closing`, unless the part mentions sharedStrings.
std::string insert_before_closing(std::string xml, std::string_view closing,
                                  const std::string& element) {
    if (xml.find(MARKER) != std::string::npos) return xml;
    const std::size_t at = xml.rfind(closing);
    if (at != std::string::npos) xml.insert(at, element);
    return xml;
}

// Decimal digits of a non-negative number without leading zeros ("" for zero), so that ids
// of any length compare and count up without overflow.
std::string_view significant_digits(std::string_view digits) {
    const std::size_t first = digits.find_first_not_of('0');
    return first == std::string_view::npos ? std::string_view() : digits.substr(first);
}

bool less_number(std::string_view a, std::string_view b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

std::string plus_one(std::string digits) {
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return digits;
        }
        *it = '0';
    }
    return "1" + digits;
}

}  // namespace

std::string register_in_content_types(std::string xml) {
    return insert_before_closing(
        std::move(xml), "</Types>",
        R"(<Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>)");
}

std::string register_in_workbook_relationships(std::string xml) {
    const std::string element =
        R"(<Relationship Id=")" + next_relationship_id(xml) +
        R"(" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/>)";
    return insert_before_closing(std::move(xml), "</Relationships>", element);
}

std::string next_relationship_id(std::string_view xml) {
    constexpr std::string_view PREFIX = R"(Id="rId)";
    std::string_view highest;
    for (std::size_t at = xml.find(PREFIX); at != std::string_view::npos;
         at = xml.find(PREFIX, at + 1)) {
        const std::size_t begin = at + PREFIX.size();
        std::size_t end = begin;
        while (end < xml.size() && is_digit(xml[end])) ++end;
        if (end == begin || end == xml.size() || xml[end] != '"') continue;
        const std::string_view number = significant_digits(xml.substr(begin, end - begin));
        if (less_number(highest, number)) highest = number;
    }
    return "rId" + plus_one(std::string(highest));
}

}  // namespace package
