#include "saf/result_sheet_look.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "common/text.h"
#include "saf/result_columns.h"

namespace saf {

namespace {

// The filter button that a table puts into each header cell covers about two characters.
constexpr double FILTER_BUTTON = 2.5;
// Space around the text of a cell.
constexpr double PADDING = 1;
// Excel shows a number in the General format in up to 11 characters, rounding what is beyond,
// and LibreOffice in as many as the column holds: 13 keep neighbouring numbers apart.
constexpr double NUMBER_CHARACTERS = 13;
// An index runs from 1 within its member and load case: seven digits are plenty.
constexpr double INDEX_CHARACTERS = 7;
// A longer member label or load case name is cut off in view only.
constexpr double MAX_TEXT_CHARACTERS = 40;

double characters(std::string_view text) {
    return static_cast<double>(corvenna::utf8_length(text));
}

}  // namespace

std::vector<double> result_column_widths(const std::vector<std::string>& member_labels,
                                         const CombinationLookup& load_cases) {
    double member = 0;
    for (const std::string& label : member_labels) member = std::max(member, characters(label));
    double load_case = 0;
    for (const auto& [number, name] : load_cases) load_case = std::max(load_case, characters(name));
    member = std::min(member, MAX_TEXT_CHARACTERS);
    load_case = std::min(load_case, MAX_TEXT_CHARACTERS);
    std::vector<double> widths;
    for (const ResultColumn& column : RESULT_COLUMNS) {
        double values = 0;
        switch (column.width) {
            case ResultWidth::header:
                break;
            case ResultWidth::member_labels:
                values = member;
                break;
            case ResultWidth::load_case_names:
                values = load_case;
                break;
            case ResultWidth::index_digits:
                values = INDEX_CHARACTERS;
                break;
            case ResultWidth::number_digits:
                values = NUMBER_CHARACTERS;
                break;
        }
        widths.push_back(std::max(characters(column.header) + FILTER_BUTTON, values) + PADDING);
    }
    return widths;
}

std::uint32_t result_number_style(xlsx::Workbook& wb) {
    return wb.add_number_format(RESULT_NUMBER_FORMAT);
}

void apply_result_sheet_look(xlsx::Workbook& wb, xlsx::Worksheet& sheet,
                             const std::vector<std::string>& member_labels,
                             const CombinationLookup& load_cases) {
    sheet.set_column_widths(result_column_widths(member_labels, load_cases));
    sheet.freeze_header_row();
    sheet.print_one_page_wide_with_header();
    wb.set_active_sheet(sheet.name());
}

}  // namespace saf
