// The package held in memory part by part: finding, adding and removing parts, and what the
// relationships reach.
#include <algorithm>
#include <map>
#include <set>

#include "common/format.h"
#include "xlsx/errors.h"
#include "xlsx/package/sheet_tables.h"
#include "xlsx/workbook_impl.h"
#include "xlsx/xml/xml_dom.h"
#include "xlsx/zip/zip_reader.h"

namespace xlsx {

PackagePart* WorkbookImpl::find_part(std::string_view name) {
    // A part added or removed without parts_changed() still shows in the count.
    if (part_index_stale_ || indexed_parts_ != parts.size()) {
        part_index_.clear();
        for (std::size_t i = 0; i < parts.size(); ++i) part_index_.add(parts[i].name, i);
        part_index_stale_ = false;
        indexed_parts_ = parts.size();
    }
    const std::size_t found = part_index_.find(name);
    return found == PartIndex::NONE ? nullptr : &parts[found];
}

const std::string& WorkbookImpl::part_bytes(std::string_view name) {
    PackagePart* part = find_part(name);
    if (part == nullptr) throw FormatError(file + ": the package has no part " + std::string(name));
    if (part->unread) {
        stream_part(*part, [&](std::string_view piece) { part->bytes.append(piece); });
        part->unread = false;
    }
    return part->bytes;
}

void WorkbookImpl::stream_part(const PackagePart& part, const detail::PieceSink& sink) const {
    if (!part.unread) {
        sink(part.bytes);
        return;
    }
    const ZipReader zip(source);
    zip.stream(part.name, [&](std::string_view piece) { sink(piece); });
}

void WorkbookImpl::add_generated_part(const std::string& name) {
    parts.push_back({name, {}});
    parts_changed();
}

bool WorkbookImpl::is_package_level_part(std::string_view name) {
    const auto same = [&](std::string_view other) {
        return detail::equals_ignoring_case(other, name);
    };
    const std::string_view extension = ".rels";
    if (name.size() >= extension.size() &&
        detail::equals_ignoring_case(name.substr(name.size() - extension.size()), extension)) {
        return true;
    }
    if (same(CONTENT_TYPES_PART) || same(workbook_part_name) || same(shared_strings_part))
        return true;
    for (const std::string& source : {std::string(), workbook_part_name}) {
        for (const Relationship& rel : relationships_of(source)) {
            if (!rel.external && same(resolve_target(source, rel.target))) return true;
        }
    }
    return false;
}

void WorkbookImpl::remove_part(std::string_view name) {
    const std::string rels = rels_part_of(name);
    for (const std::string& gone : {std::string(name), rels}) {
        if (const PackagePart* part = find_part(gone)) {
            const std::string stored = part->name;
            parts.erase(std::find_if(parts.begin(), parts.end(),
                                     [&](const PackagePart& p) { return p.name == stored; }));
            parts_changed();
        }
        content_types->remove_override(gone);
    }
}

std::string WorkbookImpl::free_part_name(const std::string& folder, const std::string& stem,
                                         const std::string& extension) {
    const std::set<std::string> reached = reachable_parts();
    for (std::size_t n = 1;; ++n) {
        std::string name = folder + stem + std::to_string(n) + extension;
        const auto same = [&](std::string_view other) {
            return detail::equals_ignoring_case(other, name);
        };
        const bool taken = std::any_of(parts.begin(), parts.end(),
                                       [&](const PackagePart& p) { return same(p.name); }) ||
                           std::any_of(reached.begin(), reached.end(), same);
        if (!taken) return name;
    }
}

std::vector<Relationship> WorkbookImpl::relationships_of(const std::string& part) {
    if (part == workbook_part_name) return workbook_rels->list();
    for (const SheetSlot& slot : sheets) {
        if (slot.sheet && slot.entry.part == part) {
            const WorksheetImpl& sheet = *slot.sheet->impl_;
            return sheet.rels ? sheet.rels->list() : std::vector<Relationship>();
        }
    }
    const std::string rels_part = rels_part_of(part);
    const PackagePart* rels = find_part(rels_part);
    return rels == nullptr ? std::vector<Relationship>()
                           : Relationships(rels->bytes, file + ": " + rels_part).list();
}

std::vector<const PackagePart*> WorkbookImpl::table_parts_of(const std::string& sheet_part) {
    std::vector<const PackagePart*> found;
    for (const std::string& name : table_parts_among(relationships_of(sheet_part), sheet_part)) {
        if (const PackagePart* part = find_part(name)) found.push_back(part);
    }
    return found;
}

std::vector<TableIdentity> WorkbookImpl::table_identities() {
    std::vector<TableIdentity> identities;
    for (SheetSlot& slot : sheets) {
        if (!slot.entry.is_worksheet) continue;
        if (slot.sheet) {
            for (const auto& table : slot.sheet->impl_->tables) {
                identities.push_back({table->impl_->name, table->impl_->id});
            }
            continue;
        }
        // A sheet not parsed yet: read only the identities of its table parts.
        for (const PackagePart* part : table_parts_of(slot.entry.part)) {
            pugi::xml_document doc;
            detail::parse_xml(doc, part->bytes, file + ": " + part->name);
            const pugi::xml_node root = doc.document_element();
            identities.push_back({root.attribute("name").value(), root.attribute("id").as_uint()});
        }
    }
    return identities;
}

std::set<std::string> WorkbookImpl::reachable_parts() {
    std::set<std::string> reachable;
    std::deque<std::string> pending{""};
    while (!pending.empty()) {
        const std::string source = pending.front();
        pending.pop_front();
        for (const Relationship& rel : relationships_of(source)) {
            if (rel.external) continue;
            const std::string target = resolve_target(source, rel.target);
            if (reachable.insert(target).second) pending.push_back(target);
        }
    }
    return reachable;
}

void WorkbookImpl::refuse_shared_table_parts() {
    std::map<std::string, std::string> sheet_of_table;
    for (const SheetSlot& slot : sheets) {
        if (!slot.entry.is_worksheet) continue;
        // A relationship to a missing table part is reported when the sheet is read.
        for (const PackagePart* part : table_parts_of(slot.entry.part)) {
            const auto [first, added] = sheet_of_table.emplace(part->name, slot.entry.name);
            if (added) continue;
            throw FormatError(file + ": table part " + part->name +
                              (first->second == slot.entry.name
                                   ? " belongs to sheet '" + first->second + "' twice"
                                   : " belongs to sheet '" + first->second + "' and to sheet '" +
                                         slot.entry.name + "'") +
                              "; a table belongs to one sheet, once");
        }
    }
}

void WorkbookImpl::refuse_unnamed_or_repeated_sheets() const {
    std::map<std::u32string, std::string_view> sheet_of_key;
    for (const SheetSlot& slot : sheets) {
        const std::string& name = slot.entry.name;
        if (name.empty()) {
            throw FormatError(file + ": a sheet of " + workbook_part_name + " (part " +
                              slot.entry.part + ") has no name; Excel finds sheets by name");
        }
        const auto [first, added] = sheet_of_key.emplace(detail::case_key(name), name);
        if (!added) {
            throw FormatError(file + ": sheets '" + std::string(first->second) + "' and '" + name +
                              "' of " + workbook_part_name +
                              " share a name; Excel tells sheets apart by name without regard "
                              "to case");
        }
    }
}

void WorkbookImpl::drop_calc_chain() {
    for (const Relationship& rel : workbook_rels->list()) {
        if (rel.external || !is_relationship_kind(rel, "calcChain")) continue;
        workbook_rels->remove(rel.id);
        remove_part(resolve_target(workbook_part_name, rel.target));
    }
}

}  // namespace xlsx
