// Part names of a package and the relationship targets between them, as ECMA-376 Part 2 forms
// them: names without a leading '/', targets relative to the folder of their source part.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

#include "xlsx/xml/xml_dom.h"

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

/// Part names compare without regard to case (ECMA-376 Part 2), and writers differ in the case
/// they store: the part of `parts` named exactly `name` or, when there is none, the first whose
/// name equals it without regard to case (detail::equals_ignoring_case); nullptr when none.
/// `name_of` gives a part's name.
template <typename Parts, typename NameOf>
auto find_part_named(Parts& parts, std::string_view name, NameOf name_of)
    -> decltype(&*parts.begin()) {
    for (auto& part : parts) {
        if (name_of(part) == name) return &part;
    }
    for (auto& part : parts) {
        if (detail::equals_ignoring_case(name_of(part), name)) return &part;
    }
    return nullptr;
}

/// find_part_named's rule over a list of part names, looked up in an index: a package of
/// thousands of parts is not searched part by part for each lookup.
class PartIndex {
public:
    static constexpr std::size_t NONE = static_cast<std::size_t>(-1);

    /// Forgets every name.
    void clear();
    /// The part at `position` of the caller's list is named `name`; parts are added in the
    /// list's order.
    void add(const std::string& name, std::size_t position);
    /// The position of the part named exactly `name` or, when there is none, of the first added
    /// whose name equals it without regard to case; NONE when none.
    std::size_t find(std::string_view name) const;

private:
    std::unordered_map<std::string, std::size_t> by_name_;
    std::map<std::u32string, std::size_t> by_case_key_;  ///< the first part of each key
};

}  // namespace xlsx
