#include "xlsx/package/content_types.h"

#include "xlsx/errors.h"
#include "xlsx/xml/xml_dom.h"

namespace xlsx {

ContentTypes::ContentTypes(std::string_view xml, const std::string& context) {
    detail::parse_xml(doc_, xml, context);
    if (!detail::has_local_name(doc_.document_element(), "Types")) {
        throw FormatError(context + ": not a content-types part");
    }
}

pugi::xml_node ContentTypes::find_override(std::string_view part) const {
    for (pugi::xml_node node : doc_.document_element().children()) {
        if (!detail::has_local_name(node, "Override")) continue;
        std::string_view name = node.attribute("PartName").value();
        if (name.starts_with('/')) name.remove_prefix(1);
        // Part names are compared without regard to case in a package.
        if (detail::equals_ignoring_case(name, part)) return node;
    }
    return {};
}

void ContentTypes::set_override(std::string_view part, const std::string& type) {
    pugi::xml_node node = find_override(part);
    if (!node) {
        pugi::xml_node root = doc_.document_element();
        node = root.append_child((detail::prefix_of(root) + "Override").c_str());
        node.append_attribute("PartName").set_value(("/" + std::string(part)).c_str());
        node.append_attribute("ContentType");
    }
    node.attribute("ContentType").set_value(type.c_str());
    changed_ = true;
}

void ContentTypes::remove_override(std::string_view part) {
    if (pugi::xml_node node = find_override(part)) {
        doc_.document_element().remove_child(node);
        changed_ = true;
    }
}

void ContentTypes::remove_overrides(const std::set<std::u32string>& parts) {
    pugi::xml_node root = doc_.document_element();
    for (pugi::xml_node node = root.first_child(); node;) {
        const pugi::xml_node next = node.next_sibling();
        std::string_view name = node.attribute("PartName").value();
        if (name.starts_with('/')) name.remove_prefix(1);
        if (detail::has_local_name(node, "Override") && parts.contains(detail::case_key(name))) {
            root.remove_child(node);
            changed_ = true;
        }
        node = next;
    }
}

void ContentTypes::ensure_default(std::string_view extension, const std::string& type) {
    pugi::xml_node root = doc_.document_element();
    for (pugi::xml_node node : root.children()) {
        if (detail::has_local_name(node, "Default") &&
            detail::equals_ignoring_case(node.attribute("Extension").value(), extension)) {
            return;
        }
    }
    // Defaults come first in the schema's sequence of choices; Excel writes them first too.
    pugi::xml_node node = detail::insert_child_before(root, "Default", {"Override"});
    node.append_attribute("Extension").set_value(std::string(extension).c_str());
    node.append_attribute("ContentType").set_value(type.c_str());
    changed_ = true;
}

std::string ContentTypes::serialize() const { return detail::serialize_xml(doc_); }

}  // namespace xlsx
