// What the import-readiness check reports: one finding per fault, with its place in the
// workbook. Plain data; the front ends decide how to show it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace check {

/// error: the importer would refuse the workbook or drop data. warning: the workbook imports,
/// but probably not as the user meant.
enum class Severity { error, warning };

/// The kinds of fault the check knows. Each has one severity.
enum class Fault {
    missing_sheet,        ///< an object sheet that another sheet refers to is absent
    misnamed_sheet,       ///< a sheet named like an object sheet, but not exactly
    unreadable_sheet,     ///< a worksheet, its relationships or a table of it cannot be read
    header_row,           ///< an object sheet whose headers are not in row 1
    missing_column,       ///< an object sheet without a column it must have
    rows_outside_table,   ///< object rows that no Excel table covers
    inline_text,          ///< a text cell not in the shared-string table
    result_on,            ///< "Result on" other than "On beam" or "On rib"
    unknown_member,       ///< a result row's member is no StructuralCurveMember
    result_for,           ///< "Result for" other than "Load case" or "Load combination"
    unknown_load_case,    ///< a result row's load case or combination does not exist
    section_position,     ///< "Section at [m]" no number, or off the member
    index,                ///< "Index" no positive whole number, or not rising
    force_value,          ///< a force that is no finite number
    unknown_load_group,   ///< a load case's load group does not exist
    table_range,          ///< a table's ref is no range, or its autoFilter lies outside it
    table_columns,        ///< ref width and number of table columns differ
    table_column_names,   ///< column names repeated or unlike their header cells
    table_data_row,       ///< a table without a data row
    table_identity,       ///< a table name or id used twice in the workbook
    saf_version,          ///< "SAF Version" older than the objects the workbook holds
    not_saf_workbook,     ///< the workbook holds none of the SAF object sheets
    duplicate_part,       ///< two entries whose names differ only in case
    content_types,        ///< [Content_Types].xml missing or unreadable
    content_type,         ///< a part the importer reads without its right content type
    styles,               ///< the styles part that the workbook names is missing or unreadable
    shared_string_count,  ///< the shared strings' uniqueCount differs from the texts they hold
    no_results,           ///< a SAF workbook without the result sheet
};

/// One fault at one place, or several faults of one kind reported together (`count` of them,
/// such as every inline text cell of a sheet, or those left out of the list). `row` 0 means the
/// sheet as a whole, `column` 0 the row as a whole; an empty `sheet` the workbook as a whole.
struct Finding {
    Severity severity = Severity::error;
    Fault fault = Fault::missing_sheet;
    std::string sheet;
    std::uint32_t row = 0;
    std::uint32_t column = 0;
    std::string message;
    std::size_t count = 1;  ///< the faults the finding stands for
};

/// The severity every finding of that fault carries.
Severity severity_of(Fault fault);

/// "error" or "warning".
std::string_view severity_name(Severity severity);

/// A short stable name for scripts: "inline-text", "unknown-member", ...
std::string_view fault_code(Fault fault);

/// Where a finding is: "J5" for a cell, "row 5" for a row, "" for the sheet as a whole.
std::string place_of(const Finding& finding);

}  // namespace check
