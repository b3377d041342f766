// The rows of a worksheet as the workbook holds them: lookups and edits.
#include "xlsx/rows/sheet_data.h"

#include <algorithm>
#include <cmath>
#include <variant>

namespace xlsx::detail {

// An empty text counts as no value, just as an empty cell does, while false and 0 do count.
bool holds_value(const corvenna::CellValue& value) {
    if (corvenna::is_empty(value)) return false;
    // A number beyond the range of a double is written as an empty cell.
    if (const auto* real = std::get_if<double>(&value)) return std::isfinite(*real);
    const auto* text = std::get_if<std::string>(&value);
    return text == nullptr || !text->empty();
}

namespace {

// Integers and reals both become `number`. Error and date kinds are not produced here, so a cell
// given a new value loses such a kind.
ValueKind kind_of(const corvenna::CellValue& value) {
    if (corvenna::is_empty(value)) return ValueKind::none;
    if (corvenna::is_text(value)) return ValueKind::text;
    return std::holds_alternative<bool>(value) ? ValueKind::boolean : ValueKind::number;
}

}  // namespace

// Binary search, so `rows_` must stay in ascending order of number. The result is `rows_.size()`
// when each row lies before `row`.
std::size_t SheetData::lower_bound(std::uint32_t row) const {
    const auto it = std::lower_bound(rows_.begin(), rows_.end(), row,
                                     [](const Row& r, std::uint32_t n) { return r.number < n; });
    return static_cast<std::size_t>(it - rows_.begin());
}

// Null when either the row or the cell is missing. The pointer leads into the row's cell vector,
// so inserting or erasing rows or cells can invalidate it.
const Cell* SheetData::find(std::uint32_t row, std::uint32_t column) const {
    const std::size_t index = lower_bound(row);
    if (index == rows_.size() || rows_[index].number != row) return nullptr;
    const std::vector<Cell>& cells = rows_[index].cells;
    const auto it = std::lower_bound(cells.begin(), cells.end(), column,
                                     [](const Cell& c, std::uint32_t n) { return c.column < n; });
    return it != cells.end() && it->column == column ? &*it : nullptr;
}

const CellExtra* SheetData::extra_of(const Cell& cell) const {
    return cell.extra == NO_EXTRA ? nullptr : &extras_[cell.extra];
}

// A text cell with NO_TEXT has no shared item; value_of() then falls back to the cell's own value.
const TextItem* SheetData::text_item_of(const Cell& cell) const {
    return cell.kind == ValueKind::text && cell.text != NO_TEXT ? &(*texts_)[cell.text] : nullptr;
}

const corvenna::CellValue& SheetData::value_of(const Cell& cell) const {
    const TextItem* item = text_item_of(cell);
    return item != nullptr ? item->text : cell.value;
}

// Inserts a missing row at its sorted place: with rows 2 and 5, row 4 goes in at index 1. An
// insertion invalidates references to rows obtained earlier.
Row& SheetData::row_for_write(std::uint32_t row) {
    const std::size_t index = lower_bound(row);
    if (index < rows_.size() && rows_[index].number == row) return rows_[index];
    Row fresh;
    fresh.number = row;
    return *rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(index), std::move(fresh));
}

bool SheetData::set_value(std::uint32_t row, std::uint32_t column, corvenna::CellValue value) {
    Row& target = row_for_write(row);
    // Spans are an optional hint of the row's first and last cell; a stale one misleads readers.
    if (const auto spans = target.attributes.find(" spans=\""); spans != std::string::npos) {
        // 8 is the length of the searched text, so the search starts at the attribute's value. In
        // ` r="3" spans="1:5"` the match is at 6 and the closing quote at 17, so 12 characters go,
        // the leading blank among them.
        const auto end = target.attributes.find('"', spans + 8);
        target.attributes.erase(spans,
                                end == std::string::npos ? std::string::npos : end + 1 - spans);
    }
    auto it = std::lower_bound(target.cells.begin(), target.cells.end(), column,
                               [](const Cell& c, std::uint32_t n) { return c.column < n; });
    if (it == target.cells.end() || it->column != column) {
        if (corvenna::is_empty(value)) return false;
        // Inserting before the lower bound keeps the cells in column order, and `it` is reassigned
        // because the insertion invalidates it.
        it = target.cells.emplace(it);
        it->column = column;
    }
    // The old state must be read before the steps below clear the formula and overwrite the value.
    const CellExtra* old_extra = extra_of(*it);
    const bool had_formula = old_extra != nullptr && old_extra->has_formula();
    const bool had_value = holds_value(*it);
    if (it->extra != NO_EXTRA) {
        // The formula goes with the old value; anything after the value stays with the cell.
        CellExtra& extra = extras_[it->extra];
        extra.formula_xml.clear();
        extra.formula_text.clear();
        extra.cached = {};
        extra.cached_error = false;
        extra.cached_text.clear();
        // Only the cell's link is dropped; the entry stays in `extras_`, so the indexes held by
        // other cells remain right.
        if (extra.tail_xml.empty()) it->extra = NO_EXTRA;
    }
    // The kind must be taken before the value is moved away.
    it->kind = kind_of(value);
    it->text = NO_TEXT;  // the item, or the number's text, went with the old value
    it->value = std::move(value);
    const bool has_value = holds_value(*it);
    // A cell that still has attributes or an extra stays, without a value. `it` must not be used
    // after the erase.
    if (corvenna::is_empty(it->value) && it->attributes.empty() && it->extra == NO_EXTRA)
        target.cells.erase(it);

    // A known extent is adjusted without a scan: with last row 10 and last column 4, a value in
    // row 12, column 2 makes it 12 and 4. Clearing a cell off both edges changes nothing.
    if (extent_) {
        if (has_value) {
            extent_->last_row = std::max(extent_->last_row, row);
            extent_->last_column = std::max(extent_->last_column, column);
        } else if (had_value && (row == extent_->last_row || column == extent_->last_column)) {
            extent_.reset();  // the edge may have moved in; recomputed when asked
        }
    }
    return had_formula;
}

// Each row from `first` on moves by the same amount, so the order holds without sorting.
void SheetData::shift_rows_down(std::uint32_t first, std::uint32_t count) {
    for (std::size_t i = lower_bound(first); i < rows_.size(); ++i) rows_[i].number += count;
    extent_.reset();
}

// Both ends are inclusive. Rows whose cells carry only attributes go too; the extent counts only
// values, so it needs no reset.
void SheetData::drop_rows_without_values(std::uint32_t first, std::uint32_t last) {
    const auto begin = rows_.begin() + static_cast<std::ptrdiff_t>(lower_bound(first));
    const auto end =
        std::find_if(begin, rows_.end(), [&](const Row& r) { return r.number > last; });
    rows_.erase(std::remove_if(begin, end,
                               [&](const Row& r) {
                                   return std::none_of(
                                       r.cells.begin(), r.cells.end(),
                                       [&](const Cell& c) { return holds_value(c); });
                               }),
                end);
}

Extent SheetData::extent() const {
    if (!extent_) {
        Extent extent;
        for (const Row& row : rows_) {
            // Scanning from the right, the first cell with a value is the row's last one. Rows
            // ascend, so the last row that has one sets `last_row`.
            for (auto it = row.cells.rbegin(); it != row.cells.rend(); ++it) {
                if (!holds_value(*it)) continue;
                extent.last_row = row.number;
                extent.last_column = std::max(extent.last_column, it->column);
                break;
            }
        }
        extent_ = extent;
    }
    return *extent_;
}

}  // namespace xlsx::detail
