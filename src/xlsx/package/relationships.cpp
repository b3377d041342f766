/*
 * Keeps the relationships of one part as a list of records beside the XML text they came from, and
 * edits the list rather than the XML. Parsing fills the list in document order, lookups scan it
 * and hand out copies, and adding or removing an entry raises the changed flag. Only serialising
 * parses the stored text again and brings it in line with the list: elements whose entry has gone
 * are dropped, and added entries are appended at the end of the root.
 */
#include "xlsx/package/relationships.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <set>

#include "xlsx/errors.h"
#include "xlsx/package/part_names.h"
#include "xlsx/xml/xml_dom.h"

namespace xlsx {

namespace {

constexpr const char* EMPTY_RELATIONSHIPS =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"/>";

}  // namespace

bool is_relationship_kind(const Relationship& rel, std::string_view kind) {
    const std::string_view type = rel.type;
    // The strict size test keeps the index below from wrapping. With kind "table", "a/table" (7
    // characters against 5) finds the '/' at index 1 and matches, while "subtable" finds 'b' at
    // index 2 and does not.
    return type.size() > kind.size() && type.ends_with(kind) &&
           type[type.size() - kind.size() - 1] == '/';
}

Relationships::Relationships() : source_(EMPTY_RELATIONSHIPS) {}

Relationships::Relationships(std::string_view xml, const std::string& part_name) : source_(xml) {
    pugi::xml_document doc;
    detail::parse_xml(doc, xml, part_name);
    if (!detail::has_local_name(doc.document_element(), "Relationships")) {
        throw FormatError(part_name + ": not a relationships part");
    }
    // Ids name one relationship each: a repeated one would let a lookup or removal by Id take
    // the wrong relationship.
    std::set<std::string> ids;
    for (pugi::xml_node node : doc.document_element().children()) {
        if (!detail::has_local_name(node, "Relationship")) continue;
        Relationship rel{node.attribute("Id").value(), node.attribute("Type").value(),
                         node.attribute("Target").value(),
                         std::string_view(node.attribute("TargetMode").value()) == "External"};
        // A missing Id reads as the empty string, so two elements without one are refused as
        // duplicates too.
        if (!ids.insert(rel.id).second) {
            throw FormatError(part_name + ": relationship Id '" + rel.id + "' is used twice");
        }
        entries_.push_back({std::move(rel), false});
    }
}

std::vector<Relationship> Relationships::list() const {
    std::vector<Relationship> rels;
    rels.reserve(entries_.size());
    for (const Entry& entry : entries_) rels.push_back(entry.rel);
    return rels;
}

Relationship Relationships::find(std::string_view id) const {
    for (const Entry& entry : entries_) {
        if (entry.rel.id == id) return entry.rel;
    }
    return {};
}

std::string Relationships::add(const std::string& type, const std::string& target) {
    // One more than the highest number of an id "rId{digits}", so that a new id never takes the
    // place of one that was removed; an id of another form, or one whose digits run past any
    // number, is still never reused.
    std::set<std::string> used;
    std::uint64_t highest = 0;
    for (const Entry& entry : entries_) {
        used.insert(entry.rel.id);
        const std::string_view id = entry.rel.id;
        if (!id.starts_with("rId")) continue;
        std::uint64_t n = 0;
        const auto [end, error] = std::from_chars(id.data() + 3, id.data() + id.size(), n);
        // "rId" without digits and a number past 64 bits both report an error and leave the
        // highest alone. Trailing characters do not: "rId7x" stops at the 'x' and counts as 7, so
        // the next id is at least "rId8".
        if (error == std::errc() && end != id.data() + 3) highest = std::max(highest, n);
    }
    std::string id;
    for (std::uint64_t n = highest + 1;; ++n) {
        id = "rId" + std::to_string(n);
        if (used.count(id) == 0) break;
    }
    entries_.push_back({{id, type, target, false}, true});
    changed_ = true;
    return id;
}

bool Relationships::remove(std::string_view id) {
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const Entry& entry) { return entry.rel.id == id; });
    if (found == entries_.end()) return false;
    entries_.erase(found);
    changed_ = true;
    return true;
}

std::string Relationships::serialize() const {
    pugi::xml_document doc;
    detail::parse_xml(doc, source_, "relationships");
    pugi::xml_node root = doc.document_element();
    std::set<std::string_view> kept;
    for (const Entry& entry : entries_) {
        // Ids of added entries stay out, as those entries get elements of their own below; a
        // source element with such an id is dropped, not written twice. The views point into
        // entries_, which this method leaves unchanged.
        if (!entry.added) kept.insert(entry.rel.id);
    }
    for (pugi::xml_node node = root.first_child(); node;) {
        // Taken before the removal, which destroys the node and its link to the next one.
        const pugi::xml_node next = node.next_sibling();
        if (detail::has_local_name(node, "Relationship") &&
            kept.count(node.attribute("Id").value()) == 0) {
            root.remove_child(node);
        }
        node = next;
    }
    for (const Entry& entry : entries_) {
        if (!entry.added) continue;
        // The new element takes the root's prefix, so that it lands in the same namespace as its
        // siblings.
        pugi::xml_node node = root.append_child((detail::prefix_of(root) + "Relationship").c_str());
        node.append_attribute("Id").set_value(entry.rel.id.c_str());
        node.append_attribute("Type").set_value(entry.rel.type.c_str());
        node.append_attribute("Target").set_value(entry.rel.target.c_str());
    }
    return detail::serialize_xml(doc);
}

}  // namespace xlsx
