// The one way every reader puts the cells of a row in order (see sheet_cursor.h): by column, a
// later cell with the same reference replacing the earlier one, as Excel and other readers take
// them.
#pragma once

#include <algorithm>
#include <iterator>
#include <utility>

namespace xlsx::detail {

/// Puts the cells [first, last) of one row, which have a `column`, in column order and keeps of
/// the cells of one reference the last. A cell for which `drop` is true goes as well, after it
/// took the place of the cells before it. Returns the end of the cells kept, which stand from
/// `first` on.
template <typename Iterator, typename Drop>
Iterator put_cells_in_order(Iterator first, Iterator last, Drop drop) {
    std::stable_sort(first, last, [](const auto& a, const auto& b) { return a.column < b.column; });
    Iterator kept = first;
    for (Iterator cell = first; cell != last; ++cell) {
        const Iterator next = std::next(cell);
        if ((next != last && next->column == cell->column) || drop(*cell)) continue;
        if (kept != cell) *kept = std::move(*cell);
        ++kept;
    }
    return kept;
}

}  // namespace xlsx::detail
