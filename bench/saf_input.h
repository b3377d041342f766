// Writes the SAF model workbook of a generated input pair, shaped like the exporter writes it:
// one sheet per object type, each inside an Excel table, text in shared strings, styled headers.
#pragma once

#include <filesystem>

#include "input_shape.h"

namespace bench {

/// Writes the SAF workbook for `shape` to `path`: materials, cross sections, nodes, the members
/// "M1".., load groups, load cases and the combinations "LComb1"... Throws naming the file.
void write_saf_workbook(const std::filesystem::path& path, const InputShape& shape);

}  // namespace bench
