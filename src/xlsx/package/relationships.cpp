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
    return type.size() > kind.size() && type.ends_with(kind) &&
           type[type.size() - kind.size() - 1] == '/';
}

Relationships::Relationships() { detail::parse_xml(doc_, EMPTY_RELATIONSHIPS, "relationships"); }

Relationships::Relationships(std::string_view xml, const std::string& part_name) {
    detail::parse_xml(doc_, xml, part_name);
    if (!detail::has_local_name(doc_.document_element(), "Relationships")) {
        throw FormatError(part_name + ": not a relationships part");
    }
    // Ids name one relationship each: a repeated one would let a lookup or removal by Id take
    // the wrong relationship.
    std::set<std::string> ids;
    for (const Relationship& rel : list()) {
        if (!ids.insert(rel.id).second) {
            throw FormatError(part_name + ": relationship Id '" + rel.id + "' is used twice");
        }
    }
}

std::vector<Relationship> Relationships::list() const {
    std::vector<Relationship> rels;
    for (pugi::xml_node node : doc_.document_element().children()) {
        if (!detail::has_local_name(node, "Relationship")) continue;
        rels.push_back({node.attribute("Id").value(), node.attribute("Type").value(),
                        node.attribute("Target").value(),
                        std::string_view(node.attribute("TargetMode").value()) == "External"});
    }
    return rels;
}

Relationship Relationships::find(std::string_view id) const {
    for (Relationship& rel : list()) {
        if (rel.id == id) return rel;
    }
    return {};
}

std::string Relationships::add(const std::string& type, const std::string& target) {
    // One more than the highest number of an id "rId{digits}", so that a new id never takes the
    // place of one that was removed; an id of another form, or one whose digits run past any
    // number, is still never reused.
    std::set<std::string> used;
    std::uint64_t highest = 0;
    for (const Relationship& rel : list()) {
        used.insert(rel.id);
        const std::string_view id = rel.id;
        if (!id.starts_with("rId")) continue;
        std::uint64_t n = 0;
        const auto [end, error] = std::from_chars(id.data() + 3, id.data() + id.size(), n);
        if (error == std::errc() && end != id.data() + 3) highest = std::max(highest, n);
    }
    std::string id;
    for (std::uint64_t n = highest + 1;; ++n) {
        id = "rId" + std::to_string(n);
        if (used.count(id) == 0) break;
    }
    pugi::xml_node root = doc_.document_element();
    pugi::xml_node node = root.append_child((detail::prefix_of(root) + "Relationship").c_str());
    node.append_attribute("Id").set_value(id.c_str());
    node.append_attribute("Type").set_value(type.c_str());
    node.append_attribute("Target").set_value(target.c_str());
    changed_ = true;
    return id;
}

bool Relationships::remove(std::string_view id) {
    pugi::xml_node root = doc_.document_element();
    for (pugi::xml_node node : root.children()) {
        if (detail::has_local_name(node, "Relationship") && id == node.attribute("Id").value()) {
            root.remove_child(node);
            changed_ = true;
            return true;
        }
    }
    return false;
}

std::string Relationships::serialize() const { return detail::serialize_xml(doc_); }

}  // namespace xlsx
