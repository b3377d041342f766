#include "check/finding.h"

#include "xlsx/rows/cell_ref.h"

namespace check {

Severity severity_of(Fault fault) {
    return fault == Fault::saf_version || fault == Fault::no_results ? Severity::warning
                                                                     : Severity::error;
}

std::string_view severity_name(Severity severity) {
    return severity == Severity::error ? "error" : "warning";
}

std::string_view fault_code(Fault fault) {
    switch (fault) {
        case Fault::missing_sheet:
            return "missing-sheet";
        case Fault::misnamed_sheet:
            return "misnamed-sheet";
        case Fault::unreadable_sheet:
            return "unreadable-sheet";
        case Fault::header_row:
            return "header-row";
        case Fault::missing_column:
            return "missing-column";
        case Fault::rows_outside_table:
            return "rows-outside-table";
        case Fault::inline_text:
            return "inline-text";
        case Fault::result_on:
            return "result-on";
        case Fault::unknown_member:
            return "unknown-member";
        case Fault::result_for:
            return "result-for";
        case Fault::unknown_load_case:
            return "unknown-load-case";
        case Fault::section_position:
            return "section-position";
        case Fault::index:
            return "index";
        case Fault::force_value:
            return "force-value";
        case Fault::unknown_load_group:
            return "unknown-load-group";
        case Fault::table_range:
            return "table-range";
        case Fault::table_columns:
            return "table-columns";
        case Fault::table_column_names:
            return "table-column-names";
        case Fault::table_data_row:
            return "table-data-row";
        case Fault::table_identity:
            return "table-identity";
        case Fault::saf_version:
            return "saf-version";
        case Fault::not_saf_workbook:
            return "not-saf-workbook";
        case Fault::duplicate_part:
            return "duplicate-part";
        case Fault::content_types:
            return "content-types";
        case Fault::content_type:
            return "content-type";
        case Fault::styles:
            return "styles";
        case Fault::shared_string_count:
            return "shared-string-count";
        case Fault::no_results:
            return "no-results";
    }
    return "unknown";
}

std::string place_of(const Finding& finding) {
    if (finding.row == 0) return {};
    if (finding.column == 0) return "row " + std::to_string(finding.row);
    return xlsx::cell_reference(finding.row, finding.column);
}

}  // namespace check
