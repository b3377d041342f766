// A1-style cell references and the sheet's bounds, shared by every reader and writer of cells.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace xlsx {

inline constexpr std::uint32_t MAX_ROWS = 1048576;
inline constexpr std::uint32_t MAX_COLUMNS = 16384;

/// Column letters of a 1-based column: 1 → "A", 27 → "AA", 16384 → "XFD".
std::string column_letters(std::uint32_t column);
/// The same put at `at` (room for 8 letters, 3 for a column inside a sheet); returns their end.
char* put_column_letters(char* at, std::uint32_t column);

/// "A1" style reference of a 1-based row and column.
std::string cell_reference(std::uint32_t row, std::uint32_t column);

struct CellPosition {
    std::uint32_t row = 0;
    std::uint32_t column = 0;
};

/// Parses "B12" (also "$B$12"); nothing when malformed or beyond XFD1048576.
std::optional<CellPosition> parse_cell_reference(std::string_view ref);

/// A rectangle of cells, its first corner top left.
struct CellRange {
    CellPosition first;
    CellPosition last;
};

/// Parses "A1:O121", or "B2" as a range of one cell; nothing when a corner is malformed or the
/// first one lies right of or below the last.
std::optional<CellRange> parse_cell_range(std::string_view ref);

/// The range of a table or of its autoFilter: parse_cell_range of a ref that names both corners,
/// as Excel writes them; nothing for one corner alone ("B2"), which Excel does not take for a
/// table.
std::optional<CellRange> parse_table_range(std::string_view ref);

/// "A1:O121": both corners, also for a range of one cell.
std::string range_reference(const CellRange& range);

}  // namespace xlsx
