#include "xlsx/package/package_map.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <pugixml.hpp>
#include <utility>

#include "common/format.h"
#include "xlsx/errors.h"
#include "xlsx/package/part_names.h"
#include "xlsx/xml/local_name.h"

namespace xlsx {

namespace {

// Relationship types end the same in the transitional and the strict namespace, so only the
// last segment is compared.
constexpr std::string_view OFFICE_DOCUMENT = "/officeDocument";
constexpr std::string_view WORKSHEET = "/worksheet";
constexpr std::string_view SHARED_STRINGS = "/sharedStrings";
constexpr std::string_view CALC_CHAIN = "/calcChain";

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

struct Relationship {
    std::string type;
    std::string target;  // resolved part name
};

class PackageReader {
public:
    explicit PackageReader(const ZipReader& zip)
        : zip_(zip), file_(corvenna::path_text(zip.path())) {}

    [[noreturn]] void fail(const std::string& problem) const {
        throw FormatError(file_ + ": " + problem);
    }

    // OPC part names compare case-insensitively; writers differ in the case they store, so the
    // entry is looked up exactly first and then regardless of case.
    std::string find_part(const std::string& part) const {
        if (zip_.contains(part)) return part;
        for (const auto& name : zip_.entry_names()) {
            if (equal_ignoring_case(name, part)) return name;
        }
        return {};
    }

    pugi::xml_document parse(const std::string& part) const {
        const std::string xml = zip_.read(part);
        pugi::xml_document doc;
        const pugi::xml_parse_result result = doc.load_buffer(xml.data(), xml.size());
        if (!result) {
            fail("part " + part + " is not well-formed XML (at byte " +
                 std::to_string(result.offset) + ": " + result.description() + ")");
        }
        return doc;
    }

    // Relationships of `source_part` keyed by id; none when the part has no relationships part.
    std::map<std::string, Relationship, std::less<>> relationships(
        const std::string& source_part) const {
        std::map<std::string, Relationship, std::less<>> by_id;
        const std::string rels = find_part(rels_part_of(source_part));
        if (rels.empty()) return by_id;
        const pugi::xml_document doc = parse(rels);
        for (pugi::xml_node node : doc.document_element().children()) {
            if (local_name(node.name()) != "Relationship") continue;
            if (std::string_view(node.attribute("TargetMode").value()) == "External") continue;
            by_id[node.attribute("Id").value()] = {
                node.attribute("Type").value(),
                resolve_target(source_part, node.attribute("Target").value())};
        }
        return by_id;
    }

private:
    const ZipReader& zip_;
    std::string file_;
};

// The relationship id of a <sheet>: the attribute "id" in the relationships namespace, whatever
// prefix the writer bound to it.
std::string_view sheet_rel_id(const pugi::xml_node& sheet) {
    for (pugi::xml_attribute attribute : sheet.attributes()) {
        const std::string_view name = attribute.name();
        if (name.size() > 3 && name.ends_with(":id")) return attribute.value();
    }
    return {};
}

pugi::xml_node child_by_local_name(const pugi::xml_node& parent, std::string_view name) {
    for (pugi::xml_node node : parent.children()) {
        if (local_name(node.name()) == name) return node;
    }
    return {};
}

}  // namespace

PackageMap read_package_map(const ZipReader& zip) {
    const PackageReader reader(zip);
    PackageMap map;

    for (const auto& [id, relationship] : reader.relationships("")) {
        if (ends_with(relationship.type, OFFICE_DOCUMENT)) {
            map.workbook_part = relationship.target;
            break;
        }
    }
    if (map.workbook_part.empty()) {
        reader.fail(
            "the package names no workbook part (no officeDocument relationship in "
            "_rels/.rels); it is not an Excel workbook");
    }
    const std::string declared_part = map.workbook_part;
    map.workbook_part = reader.find_part(declared_part);
    if (map.workbook_part.empty()) reader.fail("the package has no workbook part " + declared_part);

    const auto relationships = reader.relationships(map.workbook_part);
    // Parts that a load or an edit drops: the shared strings (their texts go into the cells)
    // and the calculation chain (Excel rebuilds it).
    std::vector<std::pair<std::string, std::string_view>> dropped_parts;
    for (const auto& [id, relationship] : relationships) {
        if (ends_with(relationship.type, SHARED_STRINGS)) {
            map.shared_strings_part = reader.find_part(relationship.target);
            if (map.shared_strings_part.empty()) {
                reader.fail("the package has no shared strings part " + relationship.target);
            }
            dropped_parts.emplace_back(map.shared_strings_part, "shared strings part");
        } else if (ends_with(relationship.type, CALC_CHAIN)) {
            dropped_parts.emplace_back(reader.find_part(relationship.target), "calculation chain");
        }
    }

    const pugi::xml_document doc = reader.parse(map.workbook_part);
    const pugi::xml_node sheets = child_by_local_name(doc.document_element(), "sheets");
    for (pugi::xml_node node : sheets.children()) {
        if (local_name(node.name()) != "sheet") continue;
        SheetEntry entry;
        entry.name = node.attribute("name").value();
        entry.rel_id = sheet_rel_id(node);
        const auto found = relationships.find(entry.rel_id);
        if (found == relationships.end()) {
            reader.fail("sheet '" + entry.name + "' of " + map.workbook_part +
                        " has no relationship to its part (r:id \"" + entry.rel_id + "\")");
        }
        entry.is_worksheet = ends_with(found->second.type, WORKSHEET);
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
