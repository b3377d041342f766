#include "saf/combinations.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <stdexcept>

#include "common/cell_forms.h"
#include "common/errors.h"
#include "common/format.h"
#include "saf/sheet_conventions.h"
#include "saf/sheet_names.h"
#include "saf/tables.h"

namespace saf {
namespace {

constexpr const char* FALLBACK_GROUP = "LG1";
constexpr int TERM_COUNT = 6;

const corvenna::CellValue EMPTY_CELL;

/// The row's value in a 1-based column; empty beyond the row's end.
const corvenna::CellValue& cell_at(const std::vector<corvenna::CellValue>& row,
                                   std::uint32_t column) {
    return column >= 1 && column <= row.size() ? row[column - 1] : EMPTY_CELL;
}

const corvenna::CellValue* column_value(const std::vector<corvenna::CellValue>& row,
                                        const std::map<std::string, std::uint32_t>& header_to_col,
                                        const std::string& header) {
    const auto found = header_to_col.find(header);
    return found == header_to_col.end() ? nullptr : &cell_at(row, found->second);
}

bool is_empty_or_empty_text(const corvenna::CellValue& value) {
    const auto* text = std::get_if<std::string>(&value);
    return corvenna::is_empty(value) || (text != nullptr && text->empty());
}

/// Factor times multiplier of one term; 1.0 when either has no number form.
double term_product(const corvenna::CellValue& factor, const corvenna::CellValue* multiplier,
                    const std::string& combination, int term) {
    const std::optional<double> f =
        corvenna::is_empty(factor) ? std::optional<double>(1.0) : corvenna::number_form(factor);
    const std::optional<double> m = multiplier == nullptr || is_empty_or_empty_text(*multiplier)
                                        ? std::optional<double>(1.0)
                                        : corvenna::number_form(*multiplier);
    if (!f || !m) return 1.0;
    const double product = *f * *m;
    if (!std::isfinite(product)) {
        const std::string index = std::to_string(term);
        throw corvenna::UserDataError(
            std::string(SAF_FILE) + ": load combination '" + combination + "', term " + index +
            ": Load Factor " + index + " '" + corvenna::text_form(factor) + "' times Multiplier " +
            index + " '" +
            (multiplier == nullptr || is_empty_or_empty_text(*multiplier)
                 ? std::string("1")
                 : corvenna::text_form(*multiplier)) +
            "' is not a finite number. Correct the term in sheet " + COMBINATION_SHEET + ".");
    }
    return product;
}

/// The chosen group's row: "LG1", "Permanent" and "Standard" under their headers.
void append_fallback_group(xlsx::Worksheet& sheet, std::uint32_t name_column,
                           std::uint32_t type_column) {
    constexpr std::uint32_t USUAL_RELATION_COLUMN = 3;
    std::uint32_t relation_column =
        find_column(sheet, "Relation", Match::first).value_or(USUAL_RELATION_COLUMN);
    // Without a "Relation" header, column 3 takes "Standard" only when it is no other value's.
    if (relation_column == name_column || relation_column == type_column) relation_column = 0;
    std::vector<corvenna::CellValue> row(std::max({name_column, type_column, relation_column}));
    row[name_column - 1] = std::string(FALLBACK_GROUP);
    row[type_column - 1] = std::string("Permanent");
    if (relation_column != 0) row[relation_column - 1] = std::string("Standard");
    append_data_row(sheet, row);
}

}  // namespace

std::string detail::format_factor(double magnitude) {
    if (magnitude == std::trunc(magnitude)) {
        char digits[400];  // the largest double has 309 integer digits
        const auto end =
            std::to_chars(digits, digits + sizeof digits, magnitude, std::chars_format::fixed, 0)
                .ptr;
        return std::string(digits, end);
    }
    return corvenna::general_number(magnitude, 6);
}

std::string detail::build_combination_key(
    const std::vector<corvenna::CellValue>& row,
    const std::map<std::string, std::uint32_t>& header_to_col) {
    const corvenna::CellValue* name = column_value(row, header_to_col, "Name");
    const std::string combination = name == nullptr ? std::string() : corvenna::text_form(*name);
    std::string formula;
    for (int term = 1; term <= TERM_COUNT; ++term) {
        const std::string index = std::to_string(term);
        const corvenna::CellValue* factor =
            column_value(row, header_to_col, "Load Factor " + index);
        const corvenna::CellValue* load_case =
            column_value(row, header_to_col, "Load Case name " + index);
        if (factor == nullptr || load_case == nullptr || is_empty_or_empty_text(*load_case)) {
            continue;
        }
        const corvenna::CellValue* multiplier =
            column_value(row, header_to_col, "Multiplier " + index);
        const double product = term_product(*factor, multiplier, combination, term);
        // A negative zero counts as "+": the test is on the value, not on its sign bit.
        if (product < 0) {
            formula += '-';
        } else if (!formula.empty()) {
            formula += '+';
        }
        formula += detail::format_factor(std::fabs(product));
        formula += '*';
        formula += corvenna::text_form(*load_case);
    }
    return formula;
}

std::string detail::find_permanent_load_group(xlsx::Workbook& wb) {
    xlsx::Worksheet* sheet = wb.find_sheet(LOAD_GROUP_SHEET);
    if (sheet == nullptr) return FALLBACK_GROUP;
    const auto name_column = find_column(*sheet, "Name", Match::first);
    const auto type_column = find_column(*sheet, "Load group type", Match::first);
    if (!name_column || !type_column) return FALLBACK_GROUP;

    std::optional<std::string> first_name;
    const std::uint32_t last_row = sheet->extent().last_row;
    for (std::uint32_t row = 2; row <= last_row; ++row) {
        const corvenna::CellValue& name = sheet->value(row, *name_column);
        if (corvenna::is_blank(name)) continue;
        std::string name_text = corvenna::text_form(name);
        if (corvenna::text_form(sheet->value(row, *type_column)) == "Permanent") return name_text;
        if (!first_name) first_name = std::move(name_text);
    }
    if (first_name) return *first_name;
    append_fallback_group(*sheet, *name_column, *type_column);
    return FALLBACK_GROUP;
}

CombinationLookup extract_and_convert_combinations(xlsx::Workbook& wb,
                                                   const corvenna::StatusCallback& status_cb,
                                                   std::size_t* converted) {
    xlsx::Worksheet* combinations = wb.find_sheet(COMBINATION_SHEET);
    if (combinations == nullptr) {
        throw corvenna::MissingDataError("SAF file is missing the '" +
                                         std::string(COMBINATION_SHEET) + "' sheet.");
    }
    xlsx::Worksheet* load_cases = wb.find_sheet(LOAD_CASE_SHEET);
    if (load_cases == nullptr) {
        throw corvenna::MissingDataError("SAF file is missing the '" +
                                         std::string(LOAD_CASE_SHEET) + "' sheet.");
    }

    const std::map<std::string, std::uint32_t> header_to_col = header_map(*combinations);
    const auto name_entry = header_to_col.find("Name");
    if (name_entry == header_to_col.end()) {
        throw corvenna::MissingDataError(std::string(COMBINATION_SHEET) +
                                         " must have a 'Name' column.");
    }

    std::vector<std::string> ordered_names;
    std::map<std::string, std::string> formula_by_name;
    CombinationLookup lookup_by_index;
    // Only named rows are copied, and only as far as the headers reach: a stray value far down
    // and far right must not turn the sheet into a dense grid of billions of cells.
    std::uint32_t header_width = 0;
    for (const auto& [header, column] : header_to_col)
        header_width = std::max(header_width, column);
    std::vector<corvenna::CellValue> row(header_width);
    const std::uint32_t last_row = combinations->extent().last_row;
    for (std::uint32_t r = 2; r <= last_row; ++r) {
        const corvenna::CellValue& name_value = combinations->value(r, name_entry->second);
        if (corvenna::is_blank(name_value)) continue;
        for (std::uint32_t c = 1; c <= header_width; ++c) row[c - 1] = combinations->value(r, c);
        std::string name = corvenna::text_form(name_value);
        // The number that the forces reader would read from the same cell: a name in exponent
        // form (a real of 1e+20) or with a digit run beyond 64 bits gives none.
        if (const auto number = corvenna::key_number(name_value)) lookup_by_index[*number] = name;
        formula_by_name[name] = detail::build_combination_key(row, header_to_col);
        ordered_names.push_back(std::move(name));
    }

    const auto case_name_column = find_column(*load_cases, "Name", Match::first);
    if (!case_name_column) {
        throw corvenna::MissingDataError(std::string(LOAD_CASE_SHEET) +
                                         " must have a 'Name' column.");
    }
    const auto description_column = find_column(*load_cases, "Description", Match::first);
    const auto action_type_column = find_column(*load_cases, "Action type", Match::first);
    const auto load_group_column = find_column(*load_cases, "Load group", Match::first);
    const auto load_type_column = find_column(*load_cases, "Load type", Match::first);

    const std::string group = detail::find_permanent_load_group(wb);

    const std::uint32_t width = load_cases->extent().last_column;
    std::vector<corvenna::CellValue> case_row;
    for (const std::string& name : ordered_names) {
        case_row.assign(width, corvenna::CellValue());
        case_row[*case_name_column - 1] = name;
        const std::string& formula = formula_by_name[name];
        if (description_column && !formula.empty()) case_row[*description_column - 1] = formula;
        if (action_type_column) case_row[*action_type_column - 1] = std::string("Permanent");
        if (load_group_column) case_row[*load_group_column - 1] = group;
        if (load_type_column) case_row[*load_type_column - 1] = std::string("Others");
        append_data_row(*load_cases, case_row);
    }

    wb.delete_sheet(COMBINATION_SHEET);
    if (converted != nullptr) *converted = ordered_names.size();

    if (status_cb) {
        status_cb("  Converted " + std::to_string(ordered_names.size()) +
                  " combination(s) into StructuralLoadCase entries (with formula in Description, "
                  "Action type='Permanent', Load group='" +
                  group + "', Load type='Others').");
        status_cb("  Deleted StructuralLoadCombination sheet (its contents are now load cases).");
    }
    return lookup_by_index;
}

std::map<std::string, std::string> load_case_descriptions(xlsx::Workbook& wb) {
    std::map<std::string, std::string> descriptions;
    const xlsx::Worksheet* load_cases = wb.find_sheet(LOAD_CASE_SHEET);
    if (load_cases == nullptr) return descriptions;
    const auto name_column = find_column(*load_cases, "Name", Match::first);
    const auto description_column = find_column(*load_cases, "Description", Match::first);
    if (!name_column || !description_column) return descriptions;
    const std::uint32_t last_row = load_cases->extent().last_row;
    for (std::uint32_t r = 2; r <= last_row; ++r) {
        const corvenna::CellValue& name = load_cases->value(r, *name_column);
        const corvenna::CellValue& description = load_cases->value(r, *description_column);
        if (corvenna::is_blank(name) || corvenna::is_blank(description)) continue;
        descriptions.emplace(corvenna::text_form(name), corvenna::text_form(description));
    }
    return descriptions;
}

}  // namespace saf
