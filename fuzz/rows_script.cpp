#include "rows_script.h"

#include "common/cell_forms.h"
#include "xlsx/rows/cell_ref.h"

namespace fuzzing {

namespace {

xlsx::StreamCell script_cell(std::uint32_t column, std::string_view field) {
    switch (field.front()) {
        case '"':
            return {column, xlsx::ValueKind::text, field.substr(1), false};
        case '#':
            return {column, xlsx::ValueKind::error, field, false};
        case '?':
            return {column, xlsx::ValueKind::boolean, field == "?1" ? "1" : "0", false};
        default:
            break;
    }
    const bool number = corvenna::decimal_syntax(field).has_value();
    return {column, number ? xlsx::ValueKind::number : xlsx::ValueKind::text, field, false};
}

}  // namespace

ScriptRows parse_rows_script(std::string_view script) {
    ScriptRows rows;
    for (std::uint32_t number = 1; number <= xlsx::MAX_ROWS && !script.empty(); ++number) {
        const std::size_t line_end = script.find('\n');
        std::string_view line = script.substr(0, line_end);
        script.remove_prefix(line_end == std::string_view::npos ? script.size() : line_end + 1);
        ScriptRow row{number, {}};
        for (std::uint32_t column = 1; column <= xlsx::MAX_COLUMNS; ++column) {
            const std::size_t field_end = line.find('\t');
            const std::string_view field = line.substr(0, field_end);
            if (!field.empty()) row.cells.push_back(script_cell(column, field));
            if (field_end == std::string_view::npos) break;
            line.remove_prefix(field_end + 1);
        }
        if (!row.cells.empty()) rows.push_back(std::move(row));
    }
    return rows;
}

void deliver_rows(const ScriptRows& rows, const xlsx::RowCallback& on_row) {
    for (const ScriptRow& row : rows) on_row(row.number, row.cells);
}

namespace {

// A cell as the script writes it: numbers as they are, booleans "?1"/"?0", errors with their
// "#", texts quoted where they would otherwise read as another kind.
std::string script_field(const xlsx::StreamCell& cell) {
    switch (cell.kind) {
        case xlsx::ValueKind::number:
            return std::string(cell.text);
        case xlsx::ValueKind::boolean:
            return std::string(cell.text == "1" ? "?1" : "?0");
        case xlsx::ValueKind::error:
            return cell.text.starts_with('#') ? std::string(cell.text)
                                              : "#" + std::string(cell.text);
        case xlsx::ValueKind::text:
        case xlsx::ValueKind::date:
        case xlsx::ValueKind::none:  // a streamed cell shows no other kinds
            break;
    }
    std::string field(cell.text);
    if (field.empty() || script_cell(1, field).kind != xlsx::ValueKind::text ||
        field.front() == '"')
        field.insert(0, 1, '"');
    return field;
}

}  // namespace

void append_script_row(std::string& script, std::uint32_t& lines, std::uint32_t row,
                       std::span<const xlsx::StreamCell> cells) {
    for (; lines + 1 < row; ++lines) script += '\n';
    std::uint32_t column = 1;
    for (const xlsx::StreamCell& cell : cells) {
        for (; column < cell.column; ++column) script += '\t';
        std::string field = script_field(cell);
        for (char& ch : field) {
            if (ch == '\t' || ch == '\n') ch = ' ';
        }
        script += field;
    }
    script += '\n';
    lines = row;
}

}  // namespace fuzzing
