// Writes the member forces workbook of a generated input pair, shaped like the exporter's sheet
// "Sections": a title row, headers in row 2, labels only on the first row of each block.
#pragma once

#include <filesystem>

#include "input_shape.h"

namespace bench {

/// Writes the forces workbook for `shape` to `path`, combination by combination, member by
/// member, section by section. `constant_memory` streams rows to disk (text cells then become
/// inline strings). Throws naming the file.
void write_forces_workbook(const std::filesystem::path& path, const InputShape& shape,
                           bool constant_memory);

}  // namespace bench
