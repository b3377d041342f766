#include "xlsx/cell_xml.h"

#include <charconv>
#include <cmath>

#include "xlsx/cell_ref.h"

namespace xlsx {

namespace {

bool is_xml_space(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; }

void open_cell(std::string& out, std::uint32_t row, std::uint32_t column,
               std::string_view attributes) {
    out += "<c r=\"";
    out += column_letters(column);
    append_integer(out, row);
    out += '"';
    out += attributes;
}

}  // namespace

void append_integer(std::string& out, std::int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void append_real(std::string& out, double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
    out += text;
    // A whole number such as 12 would read back as an integer.
    if (text.find_first_of(".eE") == std::string_view::npos) out += ".0";
}

void append_value_cell(std::string& out, std::uint32_t row, std::uint32_t column,
                       const corvenna::CellValue& value, std::string_view attributes) {
    if (std::holds_alternative<std::monostate>(value)) {
        if (attributes.empty()) return;
        open_cell(out, row, column, attributes);
        out += "/>";
    } else if (const auto* text = std::get_if<std::string>(&value)) {
        open_cell(out, row, column, attributes);
        const bool keep_space =
            !text->empty() && (is_xml_space(text->front()) || is_xml_space(text->back()));
        out += keep_space ? " t=\"inlineStr\"><is><t xml:space=\"preserve\">"
                          : " t=\"inlineStr\"><is><t>";
        append_xml_escaped(out, *text);
        out += "</t></is></c>";
    } else if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        open_cell(out, row, column, attributes);
        out += "><v>";
        append_integer(out, *integer);
        out += "</v></c>";
    } else if (const auto* real = std::get_if<double>(&value)) {
        open_cell(out, row, column, attributes);
        if (std::isfinite(*real)) {
            out += "><v>";
            append_real(out, *real);
            out += "</v></c>";
        } else {
            out += " t=\"e\"><v>#NUM!</v></c>";
        }
    } else {
        open_cell(out, row, column, attributes);
        out += std::get<bool>(value) ? " t=\"b\"><v>1</v></c>" : " t=\"b\"><v>0</v></c>";
    }
}

}  // namespace xlsx
