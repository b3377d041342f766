// What every part module needs of pugixml: a lossless parse that reports failures as
// FormatError, raw serialisation, and lookups by local name whatever prefix a writer chose.
#pragma once

#include <optional>
#include <pugixml.hpp>
#include <string>
#include <string_view>

#include "xlsx/xml/local_name.h"

namespace xlsx::detail {

inline constexpr const char* NS_MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr const char* NS_RELATIONSHIPS =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

/// Parses `xml` keeping whitespace text, comments, processing instructions and the declaration.
/// Throws FormatError "{context}: malformed XML at byte {offset}: {description}"; also for a
/// document type declaration, and check_declared_encoding's.
void parse_xml(pugi::xml_document& doc, std::string_view xml, const std::string& context);

/// Every part of a package is read as UTF-8: throws FormatError naming `context` when the XML
/// declaration names another encoding (`encoding`, as the declaration writes it).
void check_declared_encoding(std::string_view encoding, const std::string& context);

/// The document as written bytes, unindented, its own declaration kept (none added).
std::string serialize_xml(const pugi::xml_document& doc);

/// Appends one node and its subtree, unindented.
void append_node_xml(std::string& out, pugi::xml_node node);

/// True when the element's name without prefix is `local`.
inline bool has_local_name(pugi::xml_node node, std::string_view local) {
    return node.type() == pugi::node_element && local_name(node.name()) == local;
}

/// First child element with that local name (null handle when absent).
pugi::xml_node child_named(pugi::xml_node parent, std::string_view local);

/// The prefix with colon of an element's name: "x:" for "x:sheets", "" for "sheets".
std::string prefix_of(pugi::xml_node element);

/// Prefix (without colon) bound to `uri` on the root element; "" for the default namespace;
/// nothing when the root does not declare it.
std::optional<std::string> declared_prefix(pugi::xml_node root, std::string_view uri);

/// Qualified name for an attribute in `uri`: declares the namespace on the root element under
/// `preferred` (or a free variant of it) when it is not declared yet. E.g. "r:id".
std::string qualified_attribute(pugi::xml_node root, std::string_view uri,
                                const std::string& preferred, std::string_view local);

/// The attribute of `element` whose local name is `local` and whose name carries a prefix
/// (such as r:id, whatever the relationships prefix is).
pugi::xml_attribute prefixed_attribute(pugi::xml_node element, std::string_view local);

/// Sets the attribute `name` of `element` to `value`, adding the attribute when it is missing.
void set_attribute(pugi::xml_node element, const char* name, const std::string& value);

/// Inserts a new element named `prefix + local` as a child of `parent`, before the first child
/// element whose local name is one of `before` (appended when none is there).
pugi::xml_node insert_child_before(pugi::xml_node parent, const std::string& local,
                                   std::initializer_list<std::string_view> before);

/// Case-insensitive equality, the way Excel compares sheet names, table names and part names, for
/// the letters of ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic (bytes that are no UTF-8
/// compare as themselves).
bool equals_ignoring_case(std::string_view a, std::string_view b);

/// The key under which equals_ignoring_case compares a name: two names are equal ignoring case
/// exactly when their keys are equal.
std::u32string case_key(std::string_view name);

}  // namespace xlsx::detail
