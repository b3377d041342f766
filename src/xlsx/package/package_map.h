// Where a workbook's parts are: the workbook part, its sheets in order and the shared strings,
// found through the package relationships as ECMA-376 defines them.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "xlsx/package/content_types.h"
#include "xlsx/zip/zip_reader.h"

namespace xlsx {

/// One `<sheet>` of the workbook part.
struct SheetEntry {
    std::string name;          ///< exact sheet name
    std::string part;          ///< package part name, no leading '/' ("xl/worksheets/sheet1.xml")
    std::string rel_id;        ///< r:id in the workbook part
    bool is_worksheet = true;  ///< false for chartsheets, dialog and macro sheets
};

struct PackageMap {
    std::string workbook_part;        ///< e.g. "xl/workbook.xml"
    std::string shared_strings_part;  ///< empty when the workbook has none
    std::vector<SheetEntry> sheets;   ///< workbook order
    /// The content types, read once; nothing when the package has none or they cannot be read.
    std::shared_ptr<ContentTypes> content_types;
    std::string
        content_types_part;  ///< the name they are stored under; empty: the package has none
    /// Why they cannot be read (the FormatError's text, which names the part but not the file).
    std::string content_types_failure;
};

/// Reads "_rels/.rels", the workbook part and its relationships, and the content types (a
/// package without them is still mapped: its readers decide). Throws FormatError when the
/// package is no workbook (no office document, missing part, broken XML, a sheet without part),
/// leads two sheets to one part, or names the workbook part or a sheet's part as its shared
/// strings or calculation chain.
PackageMap read_package_map(const ZipReader& zip);

}  // namespace xlsx
