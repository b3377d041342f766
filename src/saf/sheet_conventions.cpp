#include "saf/sheet_conventions.h"

#include "common/cell_forms.h"

namespace saf {

std::optional<std::uint32_t> find_column(const xlsx::Worksheet& sheet, std::string_view header,
                                         Match match) {
    std::optional<std::uint32_t> found;
    for (const xlsx::HeaderCell& cell : sheet.header_cells()) {
        const auto* text = std::get_if<std::string>(&cell.value);
        if (text == nullptr || *text != header) continue;
        found = cell.column;
        if (match == Match::first) break;
    }
    return found;
}

std::map<std::string, std::uint32_t> header_map(const xlsx::Worksheet& sheet) {
    std::map<std::string, std::uint32_t> columns;
    for (const xlsx::HeaderCell& cell : sheet.header_cells()) {
        if (corvenna::is_blank(cell.value)) continue;
        columns[corvenna::text_form(cell.value)] = cell.column;
    }
    return columns;
}

}  // namespace saf
