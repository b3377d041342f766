// Part names of a package and the relationship targets between them, as ECMA-376 Part 2 forms
// them: names without a leading '/', targets relative to the folder of their source part.
#pragma once

#include <string>
#include <string_view>

namespace xlsx {

/// Resolves a relationship target against the folder of its source part: ("xl/workbook.xml",
/// "worksheets/sheet1.xml") → "xl/worksheets/sheet1.xml"; "/xl/x.xml" → "xl/x.xml"; ".." handled.
std::string resolve_target(std::string_view source_part, std::string_view target);

/// The relationships part of a part: "xl/workbook.xml" → "xl/_rels/workbook.xml.rels"; the
/// package's own, "_rels/.rels", for the empty name.
std::string rels_part_of(std::string_view part);

/// The relationship target that leads from `source_part` to `target_part`, relative to the
/// source's folder: ("xl/worksheets/sheet1.xml", "xl/tables/table1.xml") → "../tables/table1.xml".
std::string relative_target(std::string_view source_part, std::string_view target_part);

}  // namespace xlsx
