// The kinds of cell that the readers and writers of rows tell apart: the type a part names, and
// what a value is once decoded by it (for a streamed cell and a held one alike).
#pragma once

#include <cstdint>

namespace xlsx {

/// What a cell's value is once its stored content is decoded by its type. A streamed cell is
/// never `none` and shows a date as `text`; a held cell keeps `error` and `date`, texts that are
/// written back with their type.
enum class ValueKind : std::uint8_t { none, number, text, boolean, error, date };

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

}  // namespace detail
}  // namespace xlsx
