// Small workbooks written part by part from literal XML, for the cases another writer does not
// produce on request (prefixed namespaces, broken parts, formatting-only rows).
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace literal {

using Parts = std::vector<std::pair<std::string, std::string>>;

/// Writes the parts, in this order, as a ZIP package.
void write_package(const std::filesystem::path& path, const Parts& parts);

/// A workbook whose sheets (name, worksheet part) are xl/worksheets/sheet1.xml, sheet2.xml, ...;
/// the main namespace is the default one, the relationships namespace bound to "r". A non-empty
/// `shared_strings` becomes the shared-string part xl/sharedStrings.xml.
Parts workbook(const std::vector<std::pair<std::string, std::string>>& sheets,
               const std::string& shared_strings = {});

/// Writes a workbook of the one sheet `sheet_name` whose part is `sheet_xml`, with the shared
/// strings `shared_strings` unless that is empty.
void write_one_sheet_workbook(const std::filesystem::path& path, const std::string& sheet_name,
                              const std::string& sheet_xml, const std::string& shared_strings = {});

/// A one-sheet workbook named "Data" whose worksheet part is `sheet_xml`.
Parts one_sheet_workbook(const std::string& sheet_xml);

/// A worksheet part in the default namespace holding `sheet_data` (rows only) and `after`
/// (elements after sheetData).
std::string worksheet(const std::string& sheet_data, const std::string& after = "");

}  // namespace literal
