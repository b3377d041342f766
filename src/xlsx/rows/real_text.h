// Reals as text: the shortest decimal that reads back as the same double, and the quick reading
// of a plain decimal.
#pragma once

#include <cstddef>
#include <string_view>

namespace xlsx {

/// Room that put_shortest_real() may take.
inline constexpr std::size_t SHORTEST_REAL_BYTES = 32;

/// Writes `value` at `at`, byte for byte as std::to_chars(at, at + SHORTEST_REAL_BYTES, value)
/// does (the shortest text that reads back as `value`, fixed or scientific, whichever is shorter),
/// and returns its end. `at` has SHORTEST_REAL_BYTES of room.
char* put_shortest_real(char* at, double value);

/// Reads a decimal of at most 15 digits without exponent ("-12.5", "0.000123", "7", ".5") as
/// std::from_chars reads it, into `value`; false, `value` untouched, for any other text, which
/// is left to std::from_chars.
bool read_short_decimal(std::string_view text, double& value) noexcept;

}  // namespace xlsx
