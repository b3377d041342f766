// The kinds of cell that the readers and writers of rows tell apart: the type a part names, what
// a stored value decodes to, what a held cell keeps beyond its value, and what a streamed cell is.
#pragma once

#include <cstdint>

namespace xlsx {

/// The kind of a cell that the streaming row reader hands on.
enum class StreamCellKind : std::uint8_t { number, text, boolean, error };

namespace detail {

/// The type that a cell's `t` attribute names; a number when it has none.
enum class CellType : std::uint8_t {
    number,
    shared_string,
    inline_string,
    formula_string,
    boolean,
    error,
    date
};

/// What a cell holds once its stored content is decoded by its type.
enum class ValueKind : std::uint8_t { none, number, text, boolean, error, date };

/// What a cell's value stands for beyond its CellValue, so it is written back with its type.
enum class CellKind : std::uint8_t {
    plain,    ///< as the value says
    error,    ///< an error value such as "#N/A", held as its text
    date,     ///< an ISO 8601 date (t="d"), held as its text
    formula,  ///< the value is "=" + formula text; formula and cached result in CellExtra
};

}  // namespace detail
}  // namespace xlsx
