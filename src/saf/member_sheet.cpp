#include "saf/member_sheet.h"

#include <cmath>
#include <stdexcept>

#include "common/cell_forms.h"
#include "common/errors.h"
#include "saf/sheet_conventions.h"
#include "saf/sheet_names.h"
#include "xlsx/rows/cell_ref.h"

namespace saf {
namespace {

// `problem`: "is not a number", "is negative".
corvenna::UserDataError unusable_length(std::uint32_t row, std::uint32_t column,
                                        const corvenna::CellValue& value, const char* problem) {
    return corvenna::UserDataError(std::string(SAF_FILE) + ": the member length in cell " +
                                   xlsx::cell_reference(row, column) + " of sheet '" +
                                   MEMBER_SHEET + "' " + problem + ": '" +
                                   corvenna::text_form(value) + "'. Enter the length in metres.");
}

}  // namespace

std::size_t update_structural_curve_member_lcs(xlsx::Workbook& wb) {
    xlsx::Worksheet* sheet = wb.find_sheet(MEMBER_SHEET);
    if (sheet == nullptr) {
        throw corvenna::MissingDataError("SAF file is missing the '" + std::string(MEMBER_SHEET) +
                                         "' sheet.");
    }
    const auto lcs_column = find_column(*sheet, "LCS", Match::first);
    if (!lcs_column) {
        throw corvenna::MissingDataError("Could not find 'LCS' header in row 1 of " +
                                         std::string(MEMBER_SHEET) + ".");
    }
    std::size_t changed = 0;
    const std::uint32_t last_row = sheet->extent().last_row;
    for (std::uint32_t row = 2; row <= last_row; ++row) {
        const auto* text = std::get_if<std::string>(&sheet->value(row, *lcs_column));
        if (text != nullptr && *text == "Y by vector") {
            sheet->set_value(row, *lcs_column, std::string("Z by vector"));
            ++changed;
        }
    }
    return changed;
}

MemberLengths build_member_length_lookup(xlsx::Workbook& wb) {
    const xlsx::Worksheet& sheet = wb.sheet(MEMBER_SHEET);
    const auto name_column = find_column(sheet, "Name", Match::last);
    const auto length_column = find_column(sheet, "Length [m]", Match::last);
    if (!name_column || !length_column) {
        throw corvenna::MissingDataError(std::string(MEMBER_SHEET) +
                                         " must have 'Name' and 'Length [m]' columns.");
    }
    MemberLengths lengths;
    const std::uint32_t last_row = sheet.extent().last_row;
    for (std::uint32_t row = 2; row <= last_row; ++row) {
        const corvenna::CellValue& name = sheet.value(row, *name_column);
        const corvenna::CellValue& length = sheet.value(row, *length_column);
        if (corvenna::is_blank(name) || corvenna::is_empty(length)) continue;
        const std::optional<double> metres = corvenna::number_form(length);
        // A length that is no finite number could only place forces at meaningless positions.
        if (!metres || !std::isfinite(*metres)) {
            throw unusable_length(row, *length_column, length, "is not a number");
        }
        // Nor could a negative one: its sections would lie outside the member, and the
        // importer refuses such result rows.
        if (*metres < 0) throw unusable_length(row, *length_column, length, "is negative");
        lengths.insert_or_assign(corvenna::text_form(name), *metres);
    }
    return lengths;
}

}  // namespace saf
