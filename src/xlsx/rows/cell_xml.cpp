/*
 * Turns cell values into worksheet XML by two routes. The append functions build one cell at the
 * end of a string: the start tag is left open, then come the type, the closing bracket, the value
 * and the tail, in that order. RowXml instead writes straight into room that RowsXml makes at the
 * end of the output, and reports after each piece how far it got. Texts take a shared-string index
 * or stand inline on both routes; for rows, text_cell_ending makes that part once so that many
 * cells can reuse it.
 */
#include "xlsx/rows/cell_xml.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "xlsx/parts/shared_string_numbering.h"
#include "xlsx/rows/cell_ref.h"
#include "xlsx/rows/real_text.h"
#include "xlsx/xml/xml_escape.h"

namespace xlsx {

namespace {

bool is_xml_space(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; }

// Cells are assembled in a small buffer and appended at once: a row stream writes millions.
char* put(char* at, std::string_view text) {
    // No bounds are checked here: the caller must have made room for the whole text.
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

// A finite real as stored text that reads back as the same real; `at` has room for
// SHORTEST_REAL_BYTES + 2 bytes.
char* put_real(char* at, double value) {
    // 12 comes back as "12" and gets ".0", while 0.5 and 1e+16 already show that they are reals.
    // The value must be finite, since "inf" has none of the three characters and would become
    // "inf.0".
    char* const end = put_shortest_real(at, value);
    for (const char* p = at; p != end; ++p) {
        if (*p == '.' || *p == 'e' || *p == 'E') return end;
    }
    // A whole number such as 12 would read back as an integer.
    return put(end, ".0");
}

// `<c r="{ref}"{attributes}`: the start tag, open for its type and its '>'.
void open_cell(std::string& out, std::uint32_t row, std::uint32_t column,
               std::string_view attributes) {
    // The longest start needs 24 bytes: 6 of markup, 7 letters and 10 digits for the largest
    // 32-bit column and row, and the quote.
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
        // Without the attribute a reader may drop white space at either end of the text. White
        // space inside the text does not call for it, and the test for an empty text must come
        // first because front() and back() need a character.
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

// `<c r="{ref}"{attributes}{opening}{value}{closing}{tail}</c>`: a cell whose value is markup as
// it stands.
void append_wrapped_value_cell(std::string& out, std::uint32_t row, std::uint32_t column,
                               std::string_view attributes, std::string_view opening,
                               std::string_view value, std::string_view closing,
                               std::string_view tail) {
    // The opening has to bring the bracket that ends the start tag, after the type if there is
    // one, because open_cell leaves the tag open.
    open_cell(out, row, column, attributes);
    out += opening;
    out += value;
    out += closing;
    out += tail;
    out += "</c>";
}

// A cell without value: none at all without attributes or tail.
void append_valueless_cell(std::string& out, std::uint32_t row, std::uint32_t column,
                           std::string_view attributes, std::string_view tail) {
    // A cell that has neither a value nor anything to keep would say nothing, so it is left out of
    // the row altogether.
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
    // The buffer keeps its capacity from call to call and must be emptied, as escaping appends to
    // it. Being thread_local, it lets several threads escape texts at once without sharing it.
    escaped.clear();
    append_xml_escaped(escaped, text);
    return numbering.index_of(escaped, cells);
}

void append_integer(std::string& out, std::int64_t value) {
    // The longest 64-bit integer, -9223372036854775808, takes 20 characters.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void append_real(std::string& out, double value) {
    char buffer[40];
    out.append(buffer, put_real(buffer, value));
}

// Picks the form by the type that the value holds. The test for a real includes that it is finite,
// so NaN and infinity match no typed branch and fall through to the valueless cell at the end. The
// attributes go in before the type, and the tail after the value.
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
        // close_cell adds the bracket that ends the start tag, which is why the type above stops
        // at its quote.
        close_cell(out, *boolean ? "<v>1</v>" : "<v>0</v>", tail);
    } else {
        append_valueless_cell(out, row, column, attributes, tail);
    }
}

void append_shared_string_cell(std::string& out, std::uint32_t row, std::uint32_t column,
                               std::size_t index, std::string_view attributes,
                               std::string_view tail) {
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, index).ptr;
    append_wrapped_value_cell(out, row, column, attributes, " t=\"s\"><v>",
                              std::string_view(digits, static_cast<std::size_t>(end - digits)),
                              "</v>", tail);
}

void append_inline_content_cell(std::string& out, std::uint32_t row, std::uint32_t column,
                                std::string_view content, std::string_view attributes,
                                std::string_view tail) {
    append_wrapped_value_cell(out, row, column, attributes, " t=\"inlineStr\"><is>", content,
                              "</is>", tail);
}

void append_number_text_cell(std::string& out, std::uint32_t row, std::uint32_t column,
                             std::string_view text, std::string_view attributes,
                             std::string_view tail) {
    // A number's text is digits, signs, '.' and exponents: nothing to escape.
    append_wrapped_value_cell(out, row, column, attributes, "><v>", text, "</v>", tail);
}

void append_typed_text_cell(std::string& out, std::uint32_t row, std::uint32_t column,
                            std::string_view type, std::string_view text,
                            std::string_view attributes, std::string_view tail) {
    // Only the text is escaped; the type goes into the attribute as it stands and must be plain
    // letters.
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
                         std::string_view tail, std::string_view number_text) {
    open_cell(out, row, column, attributes);
    const auto* real = std::get_if<double>(&cached);
    // The type attribute and the v element both hang on this flag, so a result that is empty or
    // not finite leaves a cell with its formula alone and no type that lacks a value.
    const bool has_cached =
        !corvenna::is_empty(cached) && (real == nullptr || std::isfinite(*real));
    // The error test comes before the one for text: "#N/A" held as a string with cached_error set
    // must become type e, not str.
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
        // A text result wins over number_text, and a boolean is kept from using it. Only a number
        // takes the text as it was read, which spares its digits a round trip through a double.
        if (const auto* text = std::get_if<std::string>(&cached)) {
            append_xml_escaped(out, *text);
        } else if (!number_text.empty() && !std::holds_alternative<bool>(cached)) {
            out += number_text;
        } else if (const auto* integer = std::get_if<std::int64_t>(&cached)) {
            append_integer(out, *integer);
        } else if (real != nullptr) {
            append_real(out, *real);
        } else {
            // Empty, text, integer and real are ruled out by now, so a boolean is left. A further
            // alternative in CellValue would make std::get throw here.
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
    // The string begins inside an open start tag, so that RowXml::text can put it right after the
    // quote of the reference. The count of cells is handed to the numbering once here, not again
    // for each cell that reuses the ending.
    append_text_value(ending, text, numbering, cells);
    return ending + "</c>";
}

void RowsXml::append(std::string_view text) {
    // The pointer holds only until the next call of room(), which may resize the string and move
    // its bytes.
    char* const at = room(text.size());
    std::memcpy(at, text.data(), text.size());
    written(at + text.size());
}

void RowsXml::grow(std::size_t bytes) {
    // Zero-filled as std::string grows only so, a step at a time: filling the whole capacity at
    // once would touch memory that the rows never take.
    constexpr std::size_t STEP_BYTES = 64 * 1024;
    // The size of the string now runs ahead of used_. With 100 bytes written and 96 asked for, it
    // grows to 65636, and the next cells fit without growing. Until finish() cuts it back, the
    // bytes after used_ are filler and not part of the output.
    out_.resize(used_ + std::max(bytes, STEP_BYTES));
}

RowXml::RowXml(RowsXml& rows, std::uint32_t row) : rows_(rows) { start(row); }

// own_rows_ is declared before rows_ and is therefore built first, so the reference binds to a
// live object. Swapping the two members would dereference an empty optional.
RowXml::RowXml(std::string& out, std::uint32_t row)
    : own_rows_(std::in_place, out), rows_(*own_rows_) {
    start(row);
}

void RowXml::start(std::uint32_t row) {
    // A 32-bit row has at most 10 digits, which fit in digits_. They are kept because open()
    // repeats them in the reference of each cell of the row.
    const auto end = std::to_chars(digits_, digits_ + sizeof digits_, row).ptr;
    digit_count_ = static_cast<std::uint8_t>(end - digits_);
    char* at = put(rows_.room(CELL_ROOM), "<row r=\"");
    at = put(at, {digits_, digit_count_});
    done(put(at, "\">"));
}

char* RowXml::open(char* at, std::uint32_t column) const {
    // Writes without making room itself; the tag stays open after the quote for a style, a type or
    // the closing bracket.
    at = put(at, "<c r=\"");
    at = put_column_letters(at, column);
    at = put(at, {digits_, digit_count_});
    *at++ = '"';
    return at;
}

void RowXml::text(std::uint32_t column, std::string_view ending) {
    // CELL_ROOM covers the reference, and the ending, which may hold a long inline text, is
    // counted on top.
    char* at = open(rows_.room(CELL_ROOM + ending.size()), column);
    done(put(at, ending));
}

void RowXml::real(std::uint32_t column, double value, std::uint32_t style) {
    if (!std::isfinite(value)) return;
    // CELL_ROOM is enough for the longest case: 17 bytes up to the quote after XFD1048576, 15 for
    // a 10-digit style, 4 to open the value, 24 for a real and 8 to close, 68 in all.
    char* const cell = rows_.room(CELL_ROOM);
    done(put(put_real(open_number(cell, column, style), value), "</v></c>"));
}

void RowXml::number(std::uint32_t column, std::string_view value_text, std::uint32_t style) {
    // The text is counted on top of CELL_ROOM, so its length is not limited by the room of an
    // ordinary number.
    char* const cell = rows_.room(CELL_ROOM + value_text.size());
    done(put(put(open_number(cell, column, style), value_text), "</v></c>"));
}

char* RowXml::open_number(char* cell, std::uint32_t column, std::uint32_t style) const {
    char* at = open(cell, column);
    if (style != 0) {
        at = put(at, " s=\"");
        // The limit is measured from the start of the cell, where the room begins, not from the
        // current position.
        at = std::to_chars(at, cell + CELL_ROOM, style).ptr;
        *at++ = '"';
    }
    return put(at, "><v>");
}

void RowXml::integer(std::uint32_t column, std::int64_t value) {
    char* const cell = rows_.room(CELL_ROOM);
    char* at = put(open(cell, column), "><v>");
    at = std::to_chars(at, cell + CELL_ROOM, value).ptr;
    done(put(at, "</v></c>"));
}

void RowXml::end() {
    rows_.append("</row>");
    // Only a row that owns its RowsXml trims the string. Rows that share one leave the room for
    // the next row, and the string is exact again only after finish() or the end of that RowsXml.
    if (own_rows_) own_rows_->finish();
}

void RowXml::done(const char* end) {
    // This must run before the next call of room(), which hands out the place after used_;
    // otherwise the next piece would overwrite this one.
    rows_.written(end);
    if (own_rows_) own_rows_->finish();  // the string holds each cell as it is written
}

}  // namespace xlsx
