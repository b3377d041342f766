#include "xlsx/package/content_types.h"

#include "xlsx/errors.h"
#include "xlsx/xml/xml_dom.h"

namespace xlsx {

ContentTypes::ContentTypes(std::string_view xml, const std::string& context) {
    detail::parse_xml(doc_, xml, context);
    if (!detail::has_local_name(doc_.document_element(), "Types")) {
        throw FormatError(context + ": not a content-types part");
    }
    index();
}

namespace {

std::string_view override_part(pugi::xml_node node) {
    std::string_view name = node.attribute("PartName").value();
    if (name.starts_with('/')) name.remove_prefix(1);
    return name;
}

}  // namespace

void ContentTypes::index() {
    overrides_.clear();
    defaults_.clear();
    // Part names and extensions are compared without regard to case in a package.
    for (pugi::xml_node node : doc_.document_element().children()) {
        if (detail::has_local_name(node, "Override")) {
            overrides_.emplace(detail::case_key(override_part(node)), node);
        } else if (detail::has_local_name(node, "Default")) {
            defaults_.emplace(detail::case_key(node.attribute("Extension").value()), node);
        }
    }
}

pugi::xml_node ContentTypes::find_override(std::string_view part) const {
    const auto found = overrides_.find(detail::case_key(part));
    return found != overrides_.end() ? found->second : pugi::xml_node();
}

std::string ContentTypes::type_of(std::string_view part) const {
    if (const pugi::xml_node node = find_override(part))
        return node.attribute("ContentType").value();
    const std::size_t dot = part.rfind('.');
    const std::size_t slash = part.rfind('/');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return {};
    const auto found = defaults_.find(detail::case_key(part.substr(dot + 1)));
    return found != defaults_.end() ? found->second.attribute("ContentType").value()
                                    : std::string();
}

void ContentTypes::set_override(std::string_view part, const std::string& type) {
    pugi::xml_node node = find_override(part);
    if (!node) {
        pugi::xml_node root = doc_.document_element();
        node = root.append_child((detail::prefix_of(root) + "Override").c_str());
        node.append_attribute("PartName").set_value(("/" + std::string(part)).c_str());
        node.append_attribute("ContentType");
        overrides_.emplace(detail::case_key(part), node);
    }
    node.attribute("ContentType").set_value(type.c_str());
    changed_ = true;
}

void ContentTypes::remove_override(std::string_view part) {
    if (pugi::xml_node node = find_override(part)) {
        doc_.document_element().remove_child(node);
        changed_ = true;
        index();  // a second Override of the part, if any, stands in its place
    }
}

void ContentTypes::remove_overrides(const std::set<std::u32string>& parts) {
    pugi::xml_node root = doc_.document_element();
    bool removed = false;
    for (pugi::xml_node node = root.first_child(); node;) {
        const pugi::xml_node next = node.next_sibling();
        if (detail::has_local_name(node, "Override") &&
            parts.contains(detail::case_key(override_part(node)))) {
            root.remove_child(node);
            removed = true;
        }
        node = next;
    }
    if (!removed) return;
    changed_ = true;
    index();
}

void ContentTypes::ensure_default(std::string_view extension, const std::string& type) {
    if (defaults_.contains(detail::case_key(extension))) return;
    pugi::xml_node root = doc_.document_element();
    // Defaults come first in the schema's sequence of choices; Excel writes them first too.
    pugi::xml_node node = detail::insert_child_before(root, "Default", {"Override"});
    node.append_attribute("Extension").set_value(std::string(extension).c_str());
    node.append_attribute("ContentType").set_value(type.c_str());
    defaults_.emplace(detail::case_key(extension), node);
    changed_ = true;
}

std::string ContentTypes::serialize() const { return detail::serialize_xml(doc_); }

}  // namespace xlsx
