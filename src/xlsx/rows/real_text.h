// Reals as the shortest decimal text that reads back as the same double.
#pragma once

#include <cstddef>

namespace xlsx {

/// Room that put_shortest_real() may take.
inline constexpr std::size_t SHORTEST_REAL_BYTES = 32;

/// Writes `value` at `at`, byte for byte as std::to_chars(at, at + SHORTEST_REAL_BYTES, value)
/// does (the shortest text that reads back as `value`, fixed or scientific, whichever is shorter),
/// and returns its end. `at` has SHORTEST_REAL_BYTES of room.
char* put_shortest_real(char* at, double value);

}  // namespace xlsx
