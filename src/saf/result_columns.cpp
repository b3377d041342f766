/*
 * Defines the column table of the result sheet and the lookups that turn a header, a source or a
 * force into a 1-based sheet column. The sheet writer walks the same table by index, so moving an
 * entry moves its header, its cells and the lookup results together. A fixed_text entry must carry
 * a text, because the writer builds a string from it.
 */
#include "saf/result_columns.h"

#include <string_view>

namespace saf {

// Sources and widths of the SAF result sheet: what the importer reads in each column.
const std::array<ResultColumn, 15> RESULT_COLUMNS = {{
    {"Result on", ResultSource::fixed_text, ResultWidth::header, "On beam"},
    {"Member", ResultSource::member_label, ResultWidth::member_labels},
    {"Member rib", ResultSource::none, ResultWidth::header},
    {"Result for", ResultSource::fixed_text, ResultWidth::header, "Load case"},
    {"Load case", ResultSource::load_case_name, ResultWidth::load_case_names},
    {"Load combination", ResultSource::none, ResultWidth::header},
    {"Combination key", ResultSource::none, ResultWidth::header},
    {"Section at [m]", ResultSource::section_position, ResultWidth::number_digits},
    {"Index", ResultSource::row_index, ResultWidth::index_digits},
    {"N [kN]", ResultSource::force, ResultWidth::number_digits, nullptr, ResultForce::n},
    {"Vy [kN]", ResultSource::force, ResultWidth::number_digits, nullptr, ResultForce::vy},
    {"Vz [kN]", ResultSource::force, ResultWidth::number_digits, nullptr, ResultForce::vz},
    {"Mx [kNm]", ResultSource::force, ResultWidth::number_digits, nullptr, ResultForce::mx},
    {"My [kNm]", ResultSource::force, ResultWidth::number_digits, nullptr, ResultForce::my},
    {"Mz [kNm]", ResultSource::force, ResultWidth::number_digits, nullptr, ResultForce::mz},
}};

namespace {

// Scans in sheet order and stops at the first match, so entry 7, "Section at [m]", gives column 8.
// Since sheet columns start at 1, 0 is free to mean that nothing matched.
template <typename Match>
std::uint32_t first_column(Match match) {
    for (std::size_t i = 0; i < RESULT_COLUMNS.size(); ++i) {
        if (match(RESULT_COLUMNS[i])) return static_cast<std::uint32_t>(i + 1);
    }
    return 0;
}

}  // namespace

std::vector<std::string> result_headers() {
    std::vector<std::string> headers;
    for (const ResultColumn& column : RESULT_COLUMNS) headers.emplace_back(column.header);
    return headers;
}

std::uint32_t result_column(const char* header) {
    // The view makes this a comparison of characters; two plain char pointers would compare
    // addresses.
    return first_column(
        [&](const ResultColumn& column) { return std::string_view(column.header) == header; });
}

// Several columns may share a source, and the leftmost is returned: force gives 10, the column of
// "N [kN]".
std::uint32_t result_column(ResultSource source) {
    return first_column([&](const ResultColumn& column) { return column.source == source; });
}

std::uint32_t result_force_column(ResultForce force) {
    return first_column([&](const ResultColumn& column) {
        // The source must be tested too, because columns without a force keep the default
        // ResultForce::n: by force alone, n would match column 1 instead of 10.
        return column.source == ResultSource::force && column.force == force;
    });
}

}  // namespace saf
