#include "xlsx/package/package_map.h"

#include <map>
#include <pugixml.hpp>
#include <unordered_map>
#include <utility>

#include "common/format.h"
#include "xlsx/errors.h"
#include "xlsx/package/part_names.h"
#include "xlsx/package/relationships.h"
#include "xlsx/xml/xml_dom.h"

namespace xlsx {

namespace {

// The relationships of a part that lead to parts of the package, keyed by id, their targets
// resolved to part names.
using RelationshipsById = std::map<std::string, Relationship, std::less<>>;

class PackageReader {
public:
    explicit PackageReader(const ZipReader& zip)
        : zip_(zip), file_(corvenna::path_text(zip.path())) {
        const auto& names = zip.entry_names();
        for (std::size_t i = 0; i < names.size(); ++i) index_.add(names[i], i);
    }

    [[noreturn]] void fail(const std::string& problem) const {
        throw FormatError(file_ + ": " + problem);
    }

    // The name under which the package holds `part` (find_part_named's rule); empty when it
    // holds none.
    std::string find_part(const std::string& part) const {
        const std::size_t found = index_.find(part);
        return found == PartIndex::NONE ? std::string() : zip_.entry_names()[found];
    }

    pugi::xml_document parse(const std::string& part) const {
        pugi::xml_document doc;
        detail::parse_xml(doc, zip_.read(part), file_ + ": " + part);
        return doc;
    }

    // Relationships of `source_part`; none when the part has no relationships part.
    RelationshipsById relationships(const std::string& source_part) const {
        RelationshipsById by_id;
        const std::string rels = find_part(rels_part_of(source_part));
        if (rels.empty()) return by_id;
        for (Relationship rel : Relationships(zip_.read(rels), file_ + ": " + rels).list()) {
            if (rel.external) continue;
            rel.target = resolve_target(source_part, rel.target);
            by_id.emplace(rel.id, std::move(rel));
        }
        return by_id;
    }

private:
    const ZipReader& zip_;
    std::string file_;
    PartIndex index_;  ///< of the package's entries
};

}  // namespace

PackageMap read_package_map(const ZipReader& zip) {
    const PackageReader reader(zip);
    PackageMap map;

    // Part names are equal without regard to case (ECMA-376 Part 2): two entries whose names
    // differ only in case are two copies of one part, and readers differ in the one they take
    // (a save would write the edited one and the stale one).
    std::map<std::u32string, std::string_view> entry_of_key;
    for (const std::string& name : zip.entry_names()) {
        if (name.ends_with('/')) continue;  // folder entries are no parts
        const auto [first, added] = entry_of_key.emplace(detail::case_key(name), name);
        if (!added) {
            reader.fail("the package holds the entries " + std::string(first->second) + " and " +
                        name +
                        ", whose names differ only in case; a package's part names are compared "
                        "without regard to case, so it holds one part twice");
        }
    }

    for (const auto& [id, relationship] : reader.relationships("")) {
        if (is_relationship_kind(relationship, "officeDocument")) {
            map.workbook_part = relationship.target;
            break;
        }
    }
    if (map.workbook_part.empty()) {
        reader.fail(
            "the package names no workbook part (no officeDocument relationship in "
            "_rels/.rels); it is not an Excel workbook");
    }
    map.content_types_part = reader.find_part(CONTENT_TYPES_PART);
    if (!map.content_types_part.empty()) {
        try {
            map.content_types = std::make_shared<ContentTypes>(zip.read(map.content_types_part),
                                                               map.content_types_part);
        } catch (const std::runtime_error& error) {
            map.content_types_failure = error.what();
        }
    }

    const std::string declared_part = map.workbook_part;
    map.workbook_part = reader.find_part(declared_part);
    if (map.workbook_part.empty()) reader.fail("the package has no workbook part " + declared_part);

    const auto relationships = reader.relationships(map.workbook_part);
    // Parts that a load or an edit drops: the shared strings (their texts go into the cells)
    // and the calculation chain (Excel rebuilds it).
    std::vector<std::pair<std::string, std::string_view>> dropped_parts;
    for (const auto& [id, relationship] : relationships) {
        if (is_relationship_kind(relationship, "sharedStrings")) {
            map.shared_strings_part = reader.find_part(relationship.target);
            if (map.shared_strings_part.empty()) {
                reader.fail("the package has no shared strings part " + relationship.target);
            }
            dropped_parts.emplace_back(map.shared_strings_part, "shared strings part");
        } else if (is_relationship_kind(relationship, "calcChain")) {
            dropped_parts.emplace_back(reader.find_part(relationship.target), "calculation chain");
        }
    }

    const pugi::xml_document doc = reader.parse(map.workbook_part);
    const pugi::xml_node sheets = detail::child_named(doc.document_element(), "sheets");
    for (pugi::xml_node node : sheets.children()) {
        if (!detail::has_local_name(node, "sheet")) continue;
        SheetEntry entry;
        entry.name = node.attribute("name").value();
        // The relationship id is the attribute "id" in the relationships namespace, whatever
        // prefix the writer bound to it.
        entry.rel_id = detail::prefixed_attribute(node, "id").value();
        const auto found = relationships.find(entry.rel_id);
        if (found == relationships.end()) {
            reader.fail("sheet '" + entry.name + "' of " + map.workbook_part +
                        " has no relationship to its part (r:id \"" + entry.rel_id + "\")");
        }
        entry.is_worksheet = is_relationship_kind(found->second, "worksheet");
        entry.part = reader.find_part(found->second.target);
        if (entry.part.empty()) {
            reader.fail("the package has no part " + found->second.target + " for sheet '" +
                        entry.name + "'");
        }
        map.sheets.push_back(std::move(entry));
    }
    // Each sheet's part is its own: two sheets of one part would be written twice, with its
    // tables.
    std::map<std::string_view, std::string_view> sheet_of_part;
    for (const SheetEntry& sheet : map.sheets) {
        const auto [first, added] = sheet_of_part.emplace(sheet.part, sheet.name);
        if (!added) {
            reader.fail("sheets '" + std::string(first->second) + "' and '" + sheet.name + "' of " +
                        map.workbook_part + " lead to the same part " + sheet.part);
        }
    }
    // Dropping such a part must not take the workbook or a sheet with it.
    for (const auto& [part, role] : dropped_parts) {
        if (part == map.workbook_part) {
            reader.fail("the workbook's relationships name the workbook part " + part + " as its " +
                        std::string(role));
        }
        if (const auto sheet = sheet_of_part.find(part); sheet != sheet_of_part.end()) {
            reader.fail("sheet '" + std::string(sheet->second) + "' of " + map.workbook_part +
                        " leads to " + part +
                        ", which the workbook's relationships also name as its " +
                        std::string(role));
        }
    }
    return map;
}

}  // namespace xlsx
