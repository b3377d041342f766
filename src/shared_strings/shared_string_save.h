// Saves the combined workbook in the form the importing application reads: every text cell of
// every worksheet refers to the package's shared-string table, numbered as the package is
// written, in one pass (Workbook::save).
#pragma once

#include <cstddef>
#include <filesystem>

#include "common/callbacks.h"
#include "xlsx/workbook.h"

namespace shared_strings {

/// Saves `wb` to `path` with every text cell in shared-string form; returns the number of text
/// cells written as references. `status_cb` (may be empty) hears the conversion's opening line
/// when the first worksheet is written and "  Found {cells} inline string cells in {items} unique
/// values." when the last one is; `progress` the rows written. `path` is replaced as
/// Workbook::save replaces it. Throws what the save throws.
std::size_t save_in_shared_string_form(const xlsx::Workbook& wb, const std::filesystem::path& path,
                                       const corvenna::StatusCallback& status_cb = {},
                                       const corvenna::CountCallback& progress = {});

}  // namespace shared_strings
