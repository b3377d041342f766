#include "check/package_parts.h"

#include <map>
#include <pugixml.hpp>
#include <string>

#include "xlsx/errors.h"
#include "xlsx/package/content_types.h"
#include "xlsx/package/part_names.h"
#include "xlsx/package/relationships.h"
#include "xlsx/xml/xml_dom.h"

namespace check::detail {

namespace {

constexpr const char* SPREADSHEETML_TYPE =
    "application/vnd.openxmlformats-officedocument.spreadsheetml.";
constexpr const char* EXCEL_TYPE = "application/vnd.ms-excel.";

// The name a part is stored under (part names compare without regard to case); empty when the
// package lacks it.
std::string stored_name(const xlsx::ZipReader& zip, const std::string& part) {
    const std::string* found =
        xlsx::find_part_named(zip.entry_names(), part,
                              [](const std::string& name) -> const std::string& { return name; });
    return found != nullptr ? *found : std::string();
}

bool is_workbook_type(const std::string& type) {
    return (type.starts_with(SPREADSHEETML_TYPE) || type.starts_with(EXCEL_TYPE)) &&
           type.ends_with(".main+xml");
}

// A content-type finding unless the package's content types give `part` a type that `fits`
// (`wanted` says which); none when they cannot be read, which is a finding of its own.
template <typename Fits>
void expect_type(const xlsx::PackageMap& map, const std::string& part, const std::string& what,
                 const Fits& fits, const std::string& wanted, FindingList& findings) {
    if (!map.content_types) return;
    const std::string type = map.content_types->type_of(part);
    if (fits(type)) return;
    findings.sheet({}).add(Fault::content_type, 0, 0, [&] {
        return "the " + what + " " + part + " has " +
               (type.empty() ? std::string("no content type") : "the content type '" + type + "'") +
               " in [Content_Types].xml, not " + wanted +
               ": Excel and the importer take a part by its type";
    });
}

}  // namespace

bool check_duplicate_parts(const xlsx::ZipReader& zip, FindingList& findings) {
    std::map<std::u32string, const std::string*> entry_of_key;
    bool found = false;
    for (const std::string& name : zip.entry_names()) {
        if (name.ends_with('/')) continue;
        const auto [first, added] = entry_of_key.emplace(xlsx::detail::case_key(name), &name);
        if (added) continue;
        found = true;
        findings.sheet({}).add(Fault::duplicate_part, 0, 0, [&] {
            return "the package holds the entries " + *first->second + " and " + name +
                   ", whose names differ only in case: part names are compared without regard "
                   "to case, so it holds one part twice, and readers differ in the one they take";
        });
    }
    return found;
}

void check_part_type(const xlsx::PackageMap& map, const std::string& part, const std::string& what,
                     const char* type, FindingList& findings) {
    expect_type(
        map, part, what, [type](const std::string& given) { return given == type; },
        std::string("'") + type + "'", findings);
}

void check_package_parts(const xlsx::WorkbookRows& book, FindingList& findings) {
    const xlsx::ZipReader& zip = book.zip();
    const xlsx::PackageMap& map = book.map();
    SheetFindings& workbook = findings.sheet({});

    // The content types: without them no part has a type, and Excel refuses the package.
    std::string types_problem;
    if (map.content_types_part.empty()) {
        types_problem = "the package has no part [Content_Types].xml";
    } else if (!map.content_types) {
        types_problem = "its content types cannot be read: " + map.content_types_failure;
    }
    if (!types_problem.empty()) {
        workbook.add(Fault::content_types, 0, 0, [&] {
            return types_problem + "; Excel and the importer refuse a package without them";
        });
    }

    // The styles part, which every cell's format refers to.
    std::string styles_part;
    try {
        const std::string rels = stored_name(zip, xlsx::rels_part_of(map.workbook_part));
        if (!rels.empty()) {
            for (const xlsx::Relationship& rel : xlsx::Relationships(zip.read(rels), rels).list()) {
                if (!rel.external && xlsx::is_relationship_kind(rel, "styles"))
                    styles_part = xlsx::resolve_target(map.workbook_part, rel.target);
            }
        }
    } catch (const std::runtime_error&) {
        // the map was read from these relationships: they read
    }
    // (A workbook without any styles part is one that the format allows.)
    std::string styles_problem;
    if (styles_part.empty()) {
    } else if (const std::string stored = stored_name(zip, styles_part); stored.empty()) {
        styles_problem = "the workbook's styles part " + styles_part + " is missing";
    } else {
        try {
            pugi::xml_document doc;
            xlsx::detail::parse_xml(doc, zip.read(stored), stored);
            if (!xlsx::detail::has_local_name(doc.document_element(), "styleSheet"))
                styles_problem = "the workbook's styles part " + stored + " holds no styleSheet";
            styles_part = stored;
        } catch (const std::runtime_error& error) {
            styles_problem =
                "the workbook's styles part cannot be read: " + std::string(error.what());
        }
    }
    if (!styles_problem.empty()) {
        workbook.add(Fault::styles, 0, 0, [&] {
            return styles_problem +
                   "; every cell's format refers to it, and Excel repairs or "
                   "refuses a workbook without it";
        });
        styles_part.clear();
    }

    // The type of every part that the importer reads.
    expect_type(map, map.workbook_part, "workbook part", is_workbook_type, "a workbook's",
                findings);
    for (const xlsx::SheetEntry& sheet : map.sheets) {
        if (sheet.is_worksheet)
            check_part_type(map, sheet.part, "part of sheet '" + sheet.name + "',",
                            xlsx::CT_WORKSHEET, findings);
    }
    if (!map.shared_strings_part.empty())
        check_part_type(map, map.shared_strings_part, "shared-string part", xlsx::CT_SHARED_STRINGS,
                        findings);
    if (!styles_part.empty())
        check_part_type(map, styles_part, "styles part", xlsx::CT_STYLES, findings);

    // uniqueCount: readers that size their table by it (the importer among them) lose texts
    // or fail when it lies.
    if (!map.shared_strings_part.empty()) {
        try {
            pugi::xml_document doc;
            xlsx::detail::parse_xml(doc, zip.read(map.shared_strings_part),
                                    map.shared_strings_part);
            const pugi::xml_node root = doc.document_element();
            std::size_t items = 0;
            for (const pugi::xml_node node : root.children()) {
                if (xlsx::detail::has_local_name(node, "si")) ++items;
            }
            const pugi::xml_attribute unique = root.attribute("uniqueCount");
            if (unique && std::string_view(unique.value()) != std::to_string(items)) {
                workbook.add(Fault::shared_string_count, 0, 0, [&] {
                    return "the shared-string part " + map.shared_strings_part + " says it holds " +
                           in_quotes(unique.value()) + " texts (uniqueCount), but holds " +
                           std::to_string(items);
                });
            }
        } catch (const std::runtime_error&) {
            // an unreadable shared-string part is reported by the sheets that refer to it
        }
    }
}

}  // namespace check::detail
