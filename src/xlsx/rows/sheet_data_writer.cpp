// The rows of a worksheet written back as `<row>` elements.
#include "xlsx/rows/cell_xml.h"
#include "xlsx/rows/sheet_data.h"

namespace xlsx::detail {

void SheetData::write_rows(std::size_t first, std::size_t last, std::string& out,
                           SharedStringNumbering* numbering) const {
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
            switch (cell.kind) {
                case CellKind::formula:
                    append_formula_cell(out, row.number, cell.column, cell.attributes,
                                        extra->formula_xml, extra->cached, extra->cached_error,
                                        tail);
                    break;
                case CellKind::error:
                    append_typed_text_cell(out, row.number, cell.column, "e",
                                           std::get<std::string>(cell.value), cell.attributes,
                                           tail);
                    break;
                case CellKind::date:
                    append_typed_text_cell(out, row.number, cell.column, "d",
                                           std::get<std::string>(cell.value), cell.attributes,
                                           tail);
                    break;
                case CellKind::plain:
                    append_value_cell(out, row.number, cell.column, cell.value, cell.attributes,
                                      numbering, tail);
                    break;
            }
        }
        out += row.tail_xml;
        if (out.size() == content_start) {
            // No cell wrote anything (empty cells without a style): the row is written as one
            // read without them would be, so that a second save writes the same.
            if (row.attributes.empty()) {
                out.resize(row_start);
            } else {
                out.back() = '/';
                out += '>';
            }
            continue;
        }
        out += "</row>";
    }
}

}  // namespace xlsx::detail
