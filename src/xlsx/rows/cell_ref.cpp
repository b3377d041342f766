/*
 * Converts between sheet positions and their A1 text in both directions. Writing rests on
 * put_column_letters, reading on parse_cell_reference, which the range parser calls for each
 * corner that the text names. Nothing is kept between calls, and a text that does not fit gives an
 * empty optional instead of a partial position.
 */
#include "xlsx/rows/cell_ref.h"

#include <array>
#include <charconv>

namespace xlsx {

char* put_column_letters(char* at, std::uint32_t column) {
    // Bijective base 26: there is no zero digit, so each step takes one off before dividing.
    std::array<char, 8> reversed{};
    // A 32-bit column takes at most 7 letters, so the array cannot fill up. The letters come out
    // last first: column 28 gives (28 - 1) % 26 = 1, a B, then 27 / 26 = 1, an A, and is turned
    // round to "AB".
    std::size_t n = 0;
    while (column > 0 && n < reversed.size()) {
        const std::uint32_t digit = (column - 1) % 26;
        reversed[n++] = static_cast<char>('A' + digit);
        column = (column - 1) / 26;
    }
    while (n > 0) *at++ = reversed[--n];
    return at;
}

std::string column_letters(std::uint32_t column) {
    char letters[8];
    return std::string(letters, put_column_letters(letters, column));
}

std::string cell_reference(std::uint32_t row, std::uint32_t column) {
    std::string ref = column_letters(column);
    ref += std::to_string(row);
    return ref;
}

std::optional<CellPosition> parse_cell_reference(std::string_view ref) {
    std::size_t i = 0;
    if (i < ref.size() && ref[i] == '$') ++i;
    std::uint32_t column = 0;
    const std::size_t letters_start = i;
    // The cap keeps the sum far from overflow and loses no valid column: four letters make at
    // least 18279 (AAAA), which is already beyond MAX_COLUMNS.
    while (i < ref.size() && i - letters_start < 4) {
        char ch = ref[i];
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        if (ch < 'A' || ch > 'Z') break;
        column = column * 26 + static_cast<std::uint32_t>(ch - 'A' + 1);
        ++i;
    }
    if (i == letters_start || column > MAX_COLUMNS) return std::nullopt;
    if (i < ref.size() && ref[i] == '$') ++i;
    const std::size_t digits_start = i;
    // Rows count from 1 and carry no leading zeros, so "A0" and "A01" are both refused.
    if (digits_start == ref.size() || ref[digits_start] == '0') return std::nullopt;
    std::uint32_t row = 0;
    const auto [end, ec] = std::from_chars(ref.data() + digits_start, ref.data() + ref.size(), row);
    // The end must be reached, so "B12x" fails; a row too large for 32 bits fails through ec.
    if (ec != std::errc() || end != ref.data() + ref.size() || row > MAX_ROWS) return std::nullopt;
    return CellPosition{row, column};
}

std::optional<CellRange> parse_cell_range(std::string_view ref) {
    const std::size_t colon = ref.find(':');
    // Without a colon substr takes the whole text, and that one corner serves as both first and
    // last.
    const auto first = parse_cell_reference(ref.substr(0, colon));
    const auto last =
        colon == std::string_view::npos ? first : parse_cell_reference(ref.substr(colon + 1));
    if (!first || !last || first->row > last->row || first->column > last->column)
        return std::nullopt;
    return CellRange{*first, *last};
}

std::optional<CellRange> parse_table_range(std::string_view ref) {
    if (ref.find(':') == std::string_view::npos) return std::nullopt;
    return parse_cell_range(ref);
}

std::string range_reference(const CellRange& range) {
    return cell_reference(range.first.row, range.first.column) + ":" +
           cell_reference(range.last.row, range.last.column);
}

}  // namespace xlsx
