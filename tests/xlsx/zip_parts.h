// Packages built from literal XML parts, for tests that need exact control over what a writer
// put into a workbook (prefixes, missing attributes, broken references).
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace forcestest {

using Part = std::pair<std::string, std::string>;  ///< entry name, content

/// Writes a ZIP holding `parts` in the given order.
void write_package(const std::filesystem::path& path, const std::vector<Part>& parts);

/// A workbook with one worksheet `sheet_name` whose part holds `sheet_xml`, and a shared
/// strings part holding `sst_xml` unless that is empty.
void write_one_sheet_workbook(const std::filesystem::path& path, const std::string& sheet_name,
                              const std::string& sheet_xml, const std::string& sst_xml = {});

/// Wraps `<row>` elements into a worksheet part.
std::string worksheet(const std::string& rows);

}  // namespace forcestest
