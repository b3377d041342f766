// The rows of a worksheet written back as `<row>` elements.
#include <cstdint>

#include "xlsx/parts/shared_string_numbering.h"
#include "xlsx/rows/cell_xml.h"
#include "xlsx/rows/sheet_data.h"

namespace xlsx::detail {

// Writes a cell whose text is held in `texts_`: inline when `form` has no numbering, otherwise as
// an index into the shared strings. `cell.text` must be a valid place in `texts_`, and
// `form.numbered` must be set whenever `form.numbering` is.
void SheetData::write_text_item(std::string& out, const Row& row, const Cell& cell,
                                std::string_view tail, const TextCellForm& form) const {
    const TextItem& item = (*texts_)[cell.text];
    if (form.numbering == nullptr) {
        if (item.runs.empty()) {
            append_value_cell(out, row.number, cell.column, item.text, cell.attributes, nullptr,
                              tail);
        } else {
            append_inline_content_cell(out, row.number, cell.column, item.runs, cell.attributes,
                                       tail);
        }
        return;
    }
    // Each item is handed to the numbering once a save; its other cells take the same index.
    std::vector<std::size_t>& numbered = *form.numbered;
    // Grows to the full item count at once: with 5 items, an empty vector and `cell.text` 3, it
    // gets 5 slots, all SIZE_MAX. This has to come before `index` is bound, as a resize may move
    // the slots.
    if (numbered.size() <= cell.text) numbered.resize(texts_->size(), SIZE_MAX);
    std::size_t& index = numbered[cell.text];
    if (index != SIZE_MAX) {
        // The slot is filled already, so the text is not looked up again, but the numbering still
        // hears of each further cell.
        form.numbering->refer_again(index);
    } else if (item.runs.empty()) {
        index = shared_string_index(*form.numbering, std::get<std::string>(item.text));
    } else {
        index = form.numbering->index_of_content(item.runs);
    }
    append_shared_string_cell(out, row.number, cell.column, index, cell.attributes, tail);
}

void SheetData::write_rows(std::size_t first, std::size_t last, std::string& out,
                           const TextCellForm& form) const {
    for (std::size_t i = first; i < last; ++i) {
        const Row& row = rows_[i];
        if (row.cells.empty() && row.attributes.empty() && row.tail_xml.empty()) continue;
        const std::size_t row_start = out.size();
        out += "<row r=\"";
        append_integer(out, row.number);
        out += '"';
        out += row.attributes;
        if (row.cells.empty() && row.tail_xml.empty()) {
            out += "/>";
            continue;
        }
        out += '>';
        const std::size_t content_start = out.size();
        for (const Cell& cell : row.cells) {
            const CellExtra* extra = extra_of(cell);
            const std::string_view tail = extra ? std::string_view(extra->tail_xml) : "";
            // Tested before the kinds, because a formula cell has kind `text` and its value is "="
            // and the formula, which would otherwise go out as plain text. An extra alone does not
            // decide it: a cell with only `tail_xml` has one too.
            if (extra != nullptr && extra->has_formula()) {
                append_formula_cell(out, row.number, cell.column, cell.attributes,
                                    extra->formula_xml, extra->cached, extra->cached_error, tail,
                                    extra->cached_text);
            } else if (cell.kind == ValueKind::error || cell.kind == ValueKind::date) {
                append_typed_text_cell(out, row.number, cell.column,
                                       cell.kind == ValueKind::error ? "e" : "d",
                                       std::get<std::string>(cell.value), cell.attributes, tail);
            } else if (cell.text != NO_TEXT && cell.kind == ValueKind::text) {
                // `cell.text` indexes `texts_` for a text but `number_texts_` for a number, so the
                // kind must be checked along with it.
                write_text_item(out, row, cell, tail, form);
            } else if (cell.text != NO_TEXT && cell.kind == ValueKind::number) {
                append_number_text_cell(out, row.number, cell.column, number_texts_[cell.text],
                                        cell.attributes, tail);
            } else {
                append_value_cell(out, row.number, cell.column, cell.value, cell.attributes,
                                  form.numbering, tail);
            }
        }
        out += row.tail_xml;
        // `tail_xml` is appended before this test, so a row that has one is never taken for empty.
        if (out.size() == content_start) {
            // No cell wrote anything (empty cells without a style): the row is written as one
            // read without them would be, so that a second save writes the same.
            if (row.attributes.empty()) {
                out.resize(row_start);
            } else {
                // Nothing follows the start tag, so the last character is its '>': `<row r="3"
                // ht="20">` becomes `<row r="3" ht="20"/>`.
                out.back() = '/';
                out += '>';
            }
            continue;
        }
        out += "</row>";
    }
}

}  // namespace xlsx::detail
