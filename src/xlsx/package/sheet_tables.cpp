/*
 * Turns relationship records into table part names, either for every table relationship of a part
 * or for the ids a sheet names. Both ways skip external targets and other kinds before resolving a
 * target against the source part.
 */
#include "xlsx/package/sheet_tables.h"

#include <unordered_map>

#include "xlsx/package/part_names.h"

namespace xlsx {

std::string SheetTablePart::fault() const {
    return "table relationship '" + rel_id + "' leads nowhere";
}

std::vector<std::string> table_parts_among(const std::vector<Relationship>& rels,
                                           std::string_view source_part) {
    std::vector<std::string> parts;
    for (const Relationship& rel : rels) {
        if (!rel.external && is_relationship_kind(rel, "table"))
            parts.push_back(resolve_target(source_part, rel.target));
    }
    return parts;
}

std::vector<SheetTablePart> sheet_table_parts(const std::vector<std::string>& named_ids,
                                              const std::vector<Relationship>& rels,
                                              std::string_view sheet_part) {
    // Looked up by id: a sheet of thousands of tables is not scanned once per table.
    std::unordered_map<std::string_view, const Relationship*> by_id;
    // The keys and pointers refer into `rels`, so nothing is copied; emplace keeps the first of
    // two equal ids.
    for (const Relationship& rel : rels) by_id.emplace(rel.id, &rel);
    std::vector<SheetTablePart> tables;
    for (const std::string& id : named_ids) {
        // Added before the lookup, so the result has one entry per named id, in the same position,
        // with an empty part when the id leads to no table.
        SheetTablePart& table = tables.emplace_back(SheetTablePart{id, {}});
        const auto found = by_id.find(id);
        if (found == by_id.end()) continue;
        const Relationship& rel = *found->second;
        if (!rel.external && is_relationship_kind(rel, "table"))
            table.part = resolve_target(sheet_part, rel.target);
    }
    return tables;
}

}  // namespace xlsx
