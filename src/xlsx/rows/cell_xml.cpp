#include "xlsx/rows/cell_xml.h"

#include <charconv>
#include <cmath>
#include <cstring>

#include "xlsx/parts/shared_string_numbering.h"
#include "xlsx/rows/cell_ref.h"
#include "xlsx/xml/xml_escape.h"

namespace xlsx {

namespace {

bool is_xml_space(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; }

// Cells are assembled in a small buffer and appended at once: a row stream writes millions.
char* put(char* at, std::string_view text) {
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

// A finite real as stored text that reads back as the same real; `at` has room for 34 bytes.
char* put_real(char* at, double value) {
    char* const end = std::to_chars(at, at + 32, value).ptr;
    for (const char* p = at; p != end; ++p) {
        if (*p == '.' || *p == 'e' || *p == 'E') return end;
    }
    // A whole number such as 12 would read back as an integer.
    return put(end, ".0");
}

// `<c r="{ref}"{attributes}`: the start tag, open for its type and its '>'.
void open_cell(std::string& out, std::uint32_t row, std::uint32_t column,
               std::string_view attributes) {
    char start[32];
    char* at = put(start, "<c r=\"");
    at = put_column_letters(at, column);
    at = std::to_chars(at, start + sizeof start, row).ptr;
    *at++ = '"';
    out.append(start, at);
    out += attributes;
}

// The type and value of a text cell, up to its end tag: a reference to the item that
// `numbering` gives `cells` cells of the text, or the text inline.
void append_text_value(std::string& out, std::string_view text, SharedStringNumbering* numbering,
                       std::size_t cells) {
    if (numbering == nullptr) {
        const bool keep_space =
            !text.empty() && (is_xml_space(text.front()) || is_xml_space(text.back()));
        out += keep_space ? " t=\"inlineStr\"><is><t xml:space=\"preserve\">"
                          : " t=\"inlineStr\"><is><t>";
        append_xml_escaped(out, text);
        out += "</t></is>";
        return;
    }
    out += " t=\"s\"><v>";
    append_integer(out, static_cast<std::int64_t>(shared_string_index(*numbering, text, cells)));
    out += "</v>";
}

// The end of a cell whose start tag is open: its tail, if any, inside it.
void close_cell(std::string& out, std::string_view value_xml, std::string_view tail) {
    out += '>';
    out += value_xml;
    out += tail;
    out += "</c>";
}

// A cell without value: none at all without attributes or tail.
void append_valueless_cell(std::string& out, std::uint32_t row, std::uint32_t column,
                           std::string_view attributes, std::string_view tail) {
    if (attributes.empty() && tail.empty()) return;
    open_cell(out, row, column, attributes);
    if (tail.empty()) {
        out += "/>";
    } else {
        close_cell(out, {}, tail);
    }
}

}  // namespace

std::size_t shared_string_index(SharedStringNumbering& numbering, std::string_view text,
                                std::size_t cells) {
    // Items are numbered in escaped form, the form in which a part holds them.
    thread_local std::string escaped;
    escaped.clear();
    append_xml_escaped(escaped, text);
    return numbering.index_of(escaped, cells);
}

void append_integer(std::string& out, std::int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void append_real(std::string& out, double value) {
    char buffer[40];
    out.append(buffer, put_real(buffer, value));
}

void append_value_cell(std::string& out, std::uint32_t row, std::uint32_t column,
                       const corvenna::CellValue& value, std::string_view attributes,
                       SharedStringNumbering* numbering, std::string_view tail) {
    if (const auto* text = std::get_if<std::string>(&value)) {
        open_cell(out, row, column, attributes);
        append_text_value(out, *text, numbering, 1);
        out += tail;
        out += "</c>";
    } else if (const auto* integer = std::get_if<std::int64_t>(&value)) {
        open_cell(out, row, column, attributes);
        out += "><v>";
        append_integer(out, *integer);
        out += "</v>";
        out += tail;
        out += "</c>";
    } else if (const auto* real = std::get_if<double>(&value); real && std::isfinite(*real)) {
        open_cell(out, row, column, attributes);
        out += "><v>";
        append_real(out, *real);
        out += "</v>";
        out += tail;
        out += "</c>";
    } else if (const auto* boolean = std::get_if<bool>(&value)) {
        open_cell(out, row, column, attributes);
        out += " t=\"b\"";
        close_cell(out, *boolean ? "<v>1</v>" : "<v>0</v>", tail);
    } else {
        append_valueless_cell(out, row, column, attributes, tail);
    }
}

void append_shared_string_cell(std::string& out, std::uint32_t row, std::uint32_t column,
                               std::size_t index, std::string_view attributes,
                               std::string_view tail) {
    open_cell(out, row, column, attributes);
    out += " t=\"s\"><v>";
    append_integer(out, static_cast<std::int64_t>(index));
    out += "</v>";
    out += tail;
    out += "</c>";
}

void append_inline_content_cell(std::string& out, std::uint32_t row, std::uint32_t column,
                                std::string_view content, std::string_view attributes,
                                std::string_view tail) {
    open_cell(out, row, column, attributes);
    out += " t=\"inlineStr\"><is>";
    out += content;
    out += "</is>";
    out += tail;
    out += "</c>";
}

void append_number_text_cell(std::string& out, std::uint32_t row, std::uint32_t column,
                             std::string_view text, std::string_view attributes,
                             std::string_view tail) {
    open_cell(out, row, column, attributes);
    out += "><v>";
    append_xml_escaped(out, text);
    out += "</v>";
    out += tail;
    out += "</c>";
}

void append_typed_text_cell(std::string& out, std::uint32_t row, std::uint32_t column,
                            std::string_view type, std::string_view text,
                            std::string_view attributes, std::string_view tail) {
    open_cell(out, row, column, attributes);
    out += " t=\"";
    out += type;
    out += "\"><v>";
    append_xml_escaped(out, text);
    out += "</v>";
    out += tail;
    out += "</c>";
}

void append_formula_cell(std::string& out, std::uint32_t row, std::uint32_t column,
                         std::string_view attributes, std::string_view formula_xml,
                         const corvenna::CellValue& cached, bool cached_error,
                         std::string_view tail) {
    open_cell(out, row, column, attributes);
    const auto* real = std::get_if<double>(&cached);
    const bool has_cached =
        !corvenna::is_empty(cached) && (real == nullptr || std::isfinite(*real));
    if (has_cached && cached_error) {
        out += " t=\"e\"";
    } else if (has_cached && corvenna::is_text(cached)) {
        out += " t=\"str\"";  // a formula's text result is never a shared or inline string
    } else if (has_cached && std::holds_alternative<bool>(cached)) {
        out += " t=\"b\"";
    }
    out += '>';
    out += formula_xml;
    if (has_cached) {
        out += "<v>";
        if (const auto* text = std::get_if<std::string>(&cached)) {
            append_xml_escaped(out, *text);
        } else if (const auto* integer = std::get_if<std::int64_t>(&cached)) {
            append_integer(out, *integer);
        } else if (real != nullptr) {
            append_real(out, *real);
        } else {
            out += std::get<bool>(cached) ? '1' : '0';
        }
        out += "</v>";
    }
    out += tail;
    out += "</c>";
}

std::string text_cell_ending(std::string_view text, SharedStringNumbering* numbering,
                             std::size_t cells) {
    std::string ending;
    append_text_value(ending, text, numbering, cells);
    return ending + "</c>";
}

RowXml::RowXml(std::string& out, std::uint32_t row) : out_(out) {
    const auto end = std::to_chars(digits_, digits_ + sizeof digits_, row).ptr;
    digit_count_ = static_cast<std::uint8_t>(end - digits_);
    out_ += "<row r=\"";
    out_.append(digits_, digit_count_);
    out_ += "\">";
}

char* RowXml::open(char* at, std::uint32_t column) const {
    at = put(at, "<c r=\"");
    at = put_column_letters(at, column);
    at = put(at, {digits_, digit_count_});
    *at++ = '"';
    return at;
}

void RowXml::text(std::uint32_t column, std::string_view ending) {
    char start[CELL_ROOM];
    out_.append(start, open(start, column));
    out_ += ending;
}

void RowXml::real(std::uint32_t column, double value, std::uint32_t style) {
    if (!std::isfinite(value)) return;
    char cell[CELL_ROOM];
    char* at = open(cell, column);
    if (style != 0) {
        at = put(at, " s=\"");
        at = std::to_chars(at, cell + sizeof cell, style).ptr;
        *at++ = '"';
    }
    at = put(at, "><v>");
    at = put(put_real(at, value), "</v></c>");
    out_.append(cell, at);
}

void RowXml::integer(std::uint32_t column, std::int64_t value) {
    char cell[CELL_ROOM];
    char* at = put(open(cell, column), "><v>");
    at = std::to_chars(at, cell + sizeof cell, value).ptr;
    at = put(at, "</v></c>");
    out_.append(cell, at);
}

void RowXml::end() { out_ += "</row>"; }

}  // namespace xlsx
