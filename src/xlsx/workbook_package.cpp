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

// Keeps the package's parts as an in-memory list and works out what the relationships between them
// reach. Lookups by name go through an index that find_part rebuilds when it is marked stale or
// its count no longer fits, so additions and removals call parts_changed(). Relationships come
// live from the workbook and the parsed sheets, and from a cache for other parts; that cache must
// forget a part that is added or removed. The walks over tables, reachable parts and free names
// build on these two lookups. Pointers from find_part lead into the list, so fetch them anew after
// parts change.
PackagePart* WorkbookImpl::find_part(std::string_view name) {
    // A part added or removed without parts_changed() still shows in the count.
    if (part_index_stale_ || indexed_parts_ != parts.size()) {
        // One removal followed by one addition leaves the count as it was, so the count alone
        // misses it; that case depends on the stale flag.
        part_index_.clear();
        for (std::size_t i = 0; i < parts.size(); ++i) part_index_.add(parts[i].name, i);
        part_index_stale_ = false;
        indexed_parts_ = parts.size();
    }
    const std::size_t found = part_index_.find(name);
    return found == PartIndex::NONE ? nullptr : &parts[found];
}

// Turns a missing part into a FormatError naming the file, for callers such as parse_sheet that
// cannot go on without the bytes.
const std::string& WorkbookImpl::part_bytes(std::string_view name) {
    PackagePart* part = find_part(name);
    if (part == nullptr) throw FormatError(file + ": the package has no part " + std::string(name));
    return part->bytes();
}

// The sink must cope with both shapes of input: a held part arrives whole in one call, any other
// part in as many pieces as the package hands out.
void WorkbookImpl::stream_part(const PackagePart& part, const detail::PieceSink& sink) const {
    if (part.held()) {
        sink(part.bytes());
        return;
    }
    // Inflated from the package held in memory as the sink takes it, never held whole.
    package->stream(part.name, [&](std::string_view piece) { sink(piece); });
}

void WorkbookImpl::add_generated_part(const std::string& name) {
    parts.push_back({name, {}});
    // relationships_of caches an empty list for a relationships part that does not exist. Without
    // this erase, a newly added one would go on being read as empty.
    relationships_read_.erase(name);
    parts_changed();
}

// Goes one step only, from the package root (the empty source name) and from the workbook, unlike
// reachable_parts, which follows every step. The result holds case keys, not names, so look names
// up through case_key.
std::set<std::u32string> WorkbookImpl::package_level_parts() {
    std::set<std::u32string> parts;
    for (const std::string_view name :
         {std::string_view(CONTENT_TYPES_PART), std::string_view(workbook_part_name),
          std::string_view(shared_strings_part)}) {
        // shared_strings_part is empty while the workbook has no such part registered.
        if (!name.empty()) parts.insert(detail::case_key(name));
    }
    for (const std::string& source : {std::string(), workbook_part_name}) {
        for (const Relationship& rel : relationships_of(source)) {
            if (!rel.external) parts.insert(detail::case_key(resolve_target(source, rel.target)));
        }
    }
    return parts;
}

// A relationships part counts whatever the set holds. The size test comes first because a shorter
// name would make the subtraction wrap; for "a.RELS" the last five of six characters are compared,
// and they match.
bool WorkbookImpl::is_package_level_part(std::string_view name,
                                         const std::set<std::u32string>& package_level) {
    const std::string_view extension = ".rels";
    return (name.size() >= extension.size() &&
            detail::equals_ignoring_case(name.substr(name.size() - extension.size()), extension)) ||
           package_level.contains(detail::case_key(name));
}

void WorkbookImpl::remove_parts(const std::vector<std::string>& names) {
    // Found first and dropped together: one pass over the parts and the content types however
    // many go (a sheet may lead to tens of thousands of parts).
    std::set<std::string> stored;
    std::set<std::u32string> overrides;
    for (const std::string& name : names) {
        // A part's own relationships part goes with it, as it would describe a source that no
        // longer exists.
        for (const std::string& gone : {name, rels_part_of(name)}) {
            // The stored spelling is collected, not the one asked for: find_part may match a name
            // in another case, while the erase below compares exactly.
            if (const PackagePart* part = find_part(gone)) stored.insert(part->name);
            overrides.insert(detail::case_key(gone));
            relationships_read_.erase(gone);
        }
    }
    // The remaining parts move up here, so a pointer obtained earlier may now show another part.
    std::erase_if(parts, [&](const PackagePart& part) { return stored.contains(part.name); });
    parts_changed();
    content_types->remove_overrides(overrides);
}

void WorkbookImpl::remove_part(std::string_view name) { remove_parts({std::string(name)}); }

// Counts up from 1 until neither a stored part nor a relationship target has the name. With table1
// stored and table2 only pointed to by a relationship, the answer is table3: taking table2 would
// make that dangling relationship lead to the new part. Nothing is reserved, so add the part
// before asking for another name.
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

// The index holds positions in sheets, not pointers, and has no count check like find_part's. Code
// that adds, removes or reorders sheets must set slot_index_stale_, or a part resolves to the
// wrong slot.
SheetSlot* WorkbookImpl::slot_of_part(const std::string& part) {
    if (slot_index_stale_) {
        slot_by_part_.clear();
        for (std::size_t i = 0; i < sheets.size(); ++i)
            slot_by_part_.emplace(sheets[i].entry.part, i);
        slot_index_stale_ = false;
    }
    const auto found = slot_by_part_.find(part);
    return found != slot_by_part_.end() ? &sheets[found->second] : nullptr;
}

// The workbook and parsed sheets answer from their live relationships, so unsaved edits are seen;
// a sheet not parsed yet falls through to the cache below. The caller gets a copy and cannot
// change the package through it.
std::vector<Relationship> WorkbookImpl::relationships_of(const std::string& part) {
    if (part == workbook_part_name) return workbook_rels->list();
    if (const SheetSlot* slot = slot_of_part(part); slot != nullptr && slot->sheet) {
        const WorksheetImpl& sheet = *slot->sheet->impl_;
        return sheet.rels ? sheet.rels->list() : std::vector<Relationship>();
    }
    // Parts other than the workbook and the sheets are never edited: their relationships are
    // parsed once, however often the package is walked.
    const std::string rels_part = rels_part_of(part);
    if (const auto read = relationships_read_.find(rels_part); read != relationships_read_.end())
        return read->second;
    const PackagePart* rels = find_part(rels_part);
    std::vector<Relationship> list =
        rels == nullptr ? std::vector<Relationship>()
                        : Relationships(rels->bytes(), file + ": " + rels_part).list();
    return relationships_read_.emplace(rels_part, std::move(list)).first->second;
}

// Parts the package lacks are left out without an error. The pointers hold only until parts are
// added or removed.
std::vector<const PackagePart*> WorkbookImpl::table_parts_of(const std::string& sheet_part) {
    std::vector<const PackagePart*> found;
    for (const std::string& name : table_parts_among(relationships_of(sheet_part), sheet_part)) {
        if (const PackagePart* part = find_part(name)) found.push_back(part);
    }
    return found;
}

// Parsed sheets answer from their tables in memory, which may differ from the part's bytes. Other
// sheets stay unparsed.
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
            detail::parse_xml(doc, part->bytes(), file + ": " + part->name);
            const pugi::xml_node root = doc.document_element();
            // pugixml gives an empty name and the id 0 for attributes that are absent, so such a
            // table is still listed.
            identities.push_back({root.attribute("name").value(), root.attribute("id").as_uint()});
        }
    }
    return identities;
}

// Walks breadth first from the package root, whose name is empty. Targets are listed even when the
// package has no such part, which free_part_name relies on.
std::set<std::string> WorkbookImpl::reachable_parts() {
    std::set<std::string> reachable;
    std::deque<std::string> pending{""};
    while (!pending.empty()) {
        // Copied, because pop_front destroys the element it came from.
        const std::string source = pending.front();
        pending.pop_front();
        for (const Relationship& rel : relationships_of(source)) {
            if (rel.external) continue;
            const std::string target = resolve_target(source, rel.target);
            // Only a target seen for the first time is queued, so relationships that point back,
            // such as from a table to its sheet, cannot loop forever.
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
            // Keyed by the stored part name, so two relationships that spell one part differently
            // still collide.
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
    // The views point into the slots' own names, kept so that the message shows the first sheet as
    // it is spelled, not its key. 'Data' and 'DATA' collide here.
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

// Takes out the relationship together with its part, so neither is left without the other. Once it
// is gone a further call finds nothing to do, so write_cell and shift_rows_down may call it on
// each edit.
void WorkbookImpl::drop_calc_chain() {
    for (const Relationship& rel : workbook_rels->list()) {
        if (rel.external || !is_relationship_kind(rel, "calcChain")) continue;
        workbook_rels->remove(rel.id);
        remove_part(resolve_target(workbook_part_name, rel.target));
    }
}

}  // namespace xlsx
