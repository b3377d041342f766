/*
 * Edits the sheet titles inside the parsed document. Each edit first regroups the flat title list
 * under its headings, then changes the nodes through those handles and brings the stored counts
 * and vector sizes back in line. The groups are rebuilt on every call, since an edit makes the
 * handles of an earlier grouping stale.
 */
#include "xlsx/parts/app_properties.h"

#include <vector>

#include "xlsx/xml/xml_dom.h"

namespace xlsx {

namespace {

// The titles grouped as HeadingPairs says: each heading ("Worksheets", "Named Ranges", in the
// writer's language) counts the titles that follow in TitlesOfParts.
struct Section {
    pugi::xml_node heading;  ///< the variant holding the heading text
    pugi::xml_node count;    ///< the element holding the number of titles (vt:i4)
    std::vector<pugi::xml_node> titles;
};

pugi::xml_node vector_of(pugi::xml_node root, std::string_view owner) {
    return detail::child_named(detail::child_named(root, owner), "vector");
}

// Variants are read in pairs, heading then count, and each count takes that many titles from where
// the last section stopped: counts 3 and 2 over five titles give the first three, then the last
// two. If titles run out, later sections get fewer or none. Without both vectors the result is
// empty.
std::vector<Section> sections(pugi::xml_node root) {
    std::vector<Section> list;
    const pugi::xml_node pairs = vector_of(root, "HeadingPairs");
    const pugi::xml_node titles = vector_of(root, "TitlesOfParts");
    if (!pairs || !titles) return list;
    std::vector<pugi::xml_node> variants;
    for (pugi::xml_node variant : pairs.children()) {
        if (detail::has_local_name(variant, "variant")) variants.push_back(variant);
    }
    std::vector<pugi::xml_node> names;
    for (pugi::xml_node title : titles.children()) {
        if (detail::has_local_name(title, "lpstr")) names.push_back(title);
    }
    std::size_t next = 0;
    for (std::size_t i = 0; i + 1 < variants.size(); i += 2) {
        Section section{variants[i], variants[i + 1].first_child(), {}};
        // Steps over whitespace or comments to the element; without one the count reads as 0.
        while (section.count && section.count.type() != pugi::node_element)
            section.count = section.count.next_sibling();
        const unsigned count = section.count.text().as_uint();
        for (unsigned k = 0; k < count && next < names.size(); ++k)
            section.titles.push_back(names[next++]);
        list.push_back(std::move(section));
    }
    return list;
}

void set_vector_size(pugi::xml_node vector) {
    unsigned size = 0;
    for (pugi::xml_node child : vector.children())
        size += child.type() == pugi::node_element ? 1 : 0;
    vector.attribute("size").set_value(size);
}

// The '!' belongs to the prefix, so "Sheet1" matches "Sheet1!Area" but not "Sheet10!Area".
bool is_scoped_to(std::string_view title, std::string_view sheet) {
    const std::string quoted = "'" + std::string(sheet) + "'!";
    const std::string plain = std::string(sheet) + "!";
    return title.starts_with(quoted) || title.starts_with(plain);
}

}  // namespace

AppProperties::AppProperties(std::string_view xml, const std::string& part_name) {
    detail::parse_xml(doc_, xml, part_name);
}

void AppProperties::remove_sheet(std::string_view name) {
    const pugi::xml_node root = doc_.document_element();
    bool sheet_title_removed = false;
    for (Section& section : sections(root)) {
        unsigned removed = 0;
        for (pugi::xml_node title : section.titles) {
            const std::string_view text = title.text().get();
            // Only the first equal title counts as the sheet's; a later one, such as a defined
            // name spelled alike, stays. Decided before the removal, after which `text` must not
            // be read.
            const bool is_sheet = !sheet_title_removed && text == name;
            if (is_sheet || is_scoped_to(text, name)) {
                title.parent().remove_child(title);
                sheet_title_removed = sheet_title_removed || is_sheet;
                ++removed;
            }
        }
        if (removed == 0) continue;
        // `titles` still holds the removed handles: 3 titles with 1 removed leave 2.
        const unsigned left = static_cast<unsigned>(section.titles.size()) - removed;
        if (left > 0) {
            section.count.text().set(left);
        } else {
            // A heading with no titles goes with its count.
            pugi::xml_node pairs = section.heading.parent();
            // The parent is the whole variant around the number; heading and count must go
            // together, or later pairs would shift.
            pairs.remove_child(section.count.parent());
            pairs.remove_child(section.heading);
        }
        changed_ = true;
    }
    if (changed_) {
        set_vector_size(vector_of(root, "HeadingPairs"));
        set_vector_size(vector_of(root, "TitlesOfParts"));
    }
}

void AppProperties::add_sheet(const std::string& name, std::string_view neighbour) {
    const pugi::xml_node root = doc_.document_element();
    for (Section& section : sections(root)) {
        for (pugi::xml_node title : section.titles) {
            if (title.text().get() != neighbour) continue;
            // `neighbour` only picks the section; the copy goes after that section's last title.
            // With A and B listed and A as neighbour, C gives A, B, C and a count of 3. Copying
            // keeps the element's name and prefix. An unlisted neighbour changes nothing.
            pugi::xml_node added =
                title.parent().insert_copy_after(section.titles.back(), section.titles.back());
            added.text().set(name.c_str());
            section.count.text().set(static_cast<unsigned>(section.titles.size() + 1));
            set_vector_size(vector_of(root, "TitlesOfParts"));
            changed_ = true;
            return;
        }
    }
}

std::string AppProperties::serialize() const { return detail::serialize_xml(doc_); }

}  // namespace xlsx
