// The extent of a sheet's values, which every holder of rows reports alike.
#pragma once

#include <cstdint>

namespace xlsx {

/// Last row and column that hold a value (0, 0 for a sheet without values). Cells that carry
/// only formatting, or an empty value, do not count.
struct Extent {
    std::uint32_t last_row = 0;
    std::uint32_t last_column = 0;
    bool operator==(const Extent&) const = default;
};

}  // namespace xlsx
