// Checks a SAF workbook, ours or another program's, for what makes an import refuse it or drop
// rows without a word: missing or misnamed object sheets and columns, result rows that name
// nothing or hold texts where numbers belong, text cells outside the shared-string table, broken
// Excel tables, and a SAF version older than the objects the workbook holds.
#pragma once

#include <filesystem>
#include <vector>

#include "check/finding.h"

namespace check {

/// Every finding in the workbook at `path`, sheet by sheet in workbook order (findings about
/// absent sheets first). Every worksheet is read once, row by row, with the streaming reader.
/// Throws xlsx::NotZipError, io::IoError or xlsx::FormatError when the file is no readable
/// workbook at all; a worksheet that cannot be read is a finding.
std::vector<Finding> check_import_readiness(const std::filesystem::path& path);

/// True when no finding is an error (warnings allowed).
bool ready_for_import(const std::vector<Finding>& findings);

}  // namespace check
