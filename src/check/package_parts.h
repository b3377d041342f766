// The package-level checks of a workbook that the importer is as strict about as about its
// sheets: the content types, the type of every part it reads, the styles part and the count of
// the shared strings.
#pragma once

#include <string>

#include "check/finding_list.h"
#include "xlsx/package/package_map.h"
#include "xlsx/rows/row_reader.h"
#include "xlsx/zip/zip_reader.h"

namespace check::detail {

/// Adds a duplicate-part finding for two entries whose names differ only in case: such a
/// package holds one part twice (and the workbook reader refuses it). True when it added one.
bool check_duplicate_parts(const xlsx::ZipReader& zip, FindingList& findings);

/// Adds a content-type finding of the workbook unless the package's content types give `part`
/// (named in the finding as "the {what} {part}") the type `type`; none when the content types
/// cannot be read, which check_package_parts finds.
void check_part_type(const xlsx::PackageMap& map, const std::string& part, const std::string& what,
                     const char* type, FindingList& findings);

/// Adds findings of the workbook as a whole (content-types, content-type, styles,
/// shared-string-count) for the package that `book` reads.
void check_package_parts(const xlsx::WorkbookRows& book, FindingList& findings);

}  // namespace check::detail
