// The columns of ResultInternalForce1D: the one table that the result writer, the sheet's look,
// the import check, the force diagrams and the tests read. A column's place in the table is its
// place in the sheet; no column number or letter is written anywhere else.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "forces/member_force_table.h"

namespace saf {

/// What a data cell of a column holds, and where the writer takes it from; the kind of value
/// follows from it: a text (fixed_text, member_label, load_case_name), a real (section_position,
/// force) or an integer (row_index).
enum class ResultSource : std::uint8_t {
    none,              ///< nothing: the cell stays empty
    fixed_text,        ///< the column's `text`, the same in every row
    member_label,      ///< the member's label
    load_case_name,    ///< the name of the load case that the combination became
    section_position,  ///< the section's position along the member [m]
    row_index,         ///< the running index within member and load case, from 1
    force,             ///< the force `force` of the row, in kN or kNm
};

/// What sets a column's width beyond its header (result_sheet_look.h).
enum class ResultWidth : std::uint8_t {
    header,           ///< the values are shorter than the header
    member_labels,    ///< the longest member label
    load_case_names,  ///< the longest load case name
    index_digits,     ///< the digits of an index
    number_digits,    ///< the digits of a number in the General format
};

/// The forces of a row, in the order of the force columns (forces::ForceRow's fields).
enum class ResultForce : std::uint8_t { n, vy, vz, mx, my, mz };
inline constexpr std::size_t RESULT_FORCE_COUNT = 6;

struct ResultColumn {
    const char* header;
    ResultSource source;
    ResultWidth width;
    const char* text = nullptr;          ///< the text of a fixed_text column
    ResultForce force = ResultForce::n;  ///< the force of a force column
};

/// The value of one force of a row.
constexpr double result_force(const forces::ForceRow& row, ResultForce force) noexcept {
    switch (force) {
        case ResultForce::n:
            return row.N_kN;
        case ResultForce::vy:
            return row.Vy_kN;
        case ResultForce::vz:
            return row.Vz_kN;
        case ResultForce::mx:
            return row.Mx_kNm;
        case ResultForce::my:
            return row.My_kNm;
        case ResultForce::mz:
            return row.Mz_kNm;
    }
    return 0;
}

/// The columns in sheet order: RESULT_COLUMNS[0] is column A. Defined in one translation unit,
/// not inline: g++ for Windows takes an inline array's texts to be the literals of each unit,
/// which the linker does not merge there, and then read one header from the start of another.
extern const std::array<ResultColumn, 15> RESULT_COLUMNS;

/// The 1-based sheet column of the first column with that header (0: none), for readers that
/// find a column by what it holds: result_column("Section at [m]").
std::uint32_t result_column(const char* header);
/// The 1-based sheet column of the column of that source (the first one), or of that force.
std::uint32_t result_column(ResultSource source);
std::uint32_t result_force_column(ResultForce force);
/// The headers in sheet order, as the sheet's first row holds them.
std::vector<std::string> result_headers();
/// The header of a 1-based sheet column of the table.
inline const char* result_header(std::uint32_t column) { return RESULT_COLUMNS[column - 1].header; }

}  // namespace saf
