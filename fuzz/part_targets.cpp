// The targets on the small parts of a package, each read from its bytes as they stand: the
// shared strings, a relationships part, the content types, the workbook part and a table part.
// Each reads its part, makes the edits a conversion makes, and checks that the part it writes is
// well-formed and says what the edits meant.
#include <algorithm>
#include <memory>
#include <pugixml.hpp>
#include <unordered_set>

#include "harness.h"
#include "target_support.h"
#include "xlsx/errors.h"
#include "xlsx/package/content_types.h"
#include "xlsx/package/package_map.h"
#include "xlsx/package/part_names.h"
#include "xlsx/package/relationships.h"
#include "xlsx/parts/shared_strings.h"
#include "xlsx/parts/workbook_part.h"
#include "xlsx/rows/cell_ref.h"
#include "xlsx/workbook_impl.h"
#include "xlsx/xml/xml_dom.h"
#include "xlsx/xml/xml_escape.h"

namespace fuzzing {

namespace {

std::string part_context(std::string_view part) {
    return std::string(INPUT_FILE) + ": " + std::string(part);
}

// Parses a part the program wrote, as strictly as it reads one.
pugi::xml_document written_document(const std::string& xml, std::string_view what) {
    pugi::xml_document doc;
    try {
        xlsx::detail::parse_xml(doc, xml, "written");
    } catch (const std::exception& error) {
        throw Finding("the written " + std::string(what) + " cannot be read: " + error.what());
    }
    return doc;
}

std::vector<pugi::xml_node> children_named(pugi::xml_node parent, std::string_view local) {
    std::vector<pugi::xml_node> list;
    for (pugi::xml_node child : parent.children()) {
        if (xlsx::detail::has_local_name(child, local)) list.push_back(child);
    }
    return list;
}

// ---------------------------------------------------------------------------------------------
// Relationships

bool same_relationships(const std::vector<xlsx::Relationship>& a,
                        const std::vector<xlsx::Relationship>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
        return x.id == y.id && x.type == y.type && x.target == y.target && x.external == y.external;
    });
}

constexpr std::string_view RELATIONSHIPS_SOURCE = "xl/workbook.xml";

// ---------------------------------------------------------------------------------------------
// Content types

// The Override elements that name `part` (without regard to case or the leading '/').
std::size_t overrides_of(const pugi::xml_document& doc, std::string_view part) {
    std::size_t count = 0;
    for (pugi::xml_node node : children_named(doc.document_element(), "Override")) {
        std::string_view name = node.attribute("PartName").value();
        if (name.starts_with('/')) name.remove_prefix(1);
        count += xlsx::detail::equals_ignoring_case(name, part) ? 1 : 0;
    }
    return count;
}

// ---------------------------------------------------------------------------------------------
// The workbook part

std::vector<std::string> sheet_relationship_ids(const pugi::xml_document& doc) {
    std::vector<std::string> ids;
    const pugi::xml_node sheets = xlsx::detail::child_named(doc.document_element(), "sheets");
    for (pugi::xml_node sheet : children_named(sheets, "sheet"))
        ids.emplace_back(xlsx::detail::prefixed_attribute(sheet, "id").value());
    return ids;
}

// Every view of a workbook part of `count` sheets opens on a sheet that is there, and on a
// visible one when there is one.
void expect_views_on_sheets(const pugi::xml_document& doc, std::size_t count) {
    const pugi::xml_node root = doc.document_element();
    const std::vector<pugi::xml_node> sheets =
        children_named(xlsx::detail::child_named(root, "sheets"), "sheet");
    expect(sheets.size() == count, "the workbook part lists another number of sheets");
    const auto visible = [](pugi::xml_node sheet) {
        const std::string_view state = sheet.attribute("state").value();
        return state.empty() || state == "visible";
    };
    const bool any_visible = std::any_of(sheets.begin(), sheets.end(), visible);
    for (pugi::xml_node view :
         children_named(xlsx::detail::child_named(root, "bookViews"), "workbookView")) {
        const unsigned active = view.attribute("activeTab").as_uint(0);
        expect(active < count, "a workbook view opens on a sheet that is gone");
        expect(!any_visible || visible(sheets[active]), "a workbook view opens on a hidden sheet");
        expect(view.attribute("firstSheet").as_uint(0) < count,
               "a workbook view's first tab is a sheet that is gone");
    }
}

// ---------------------------------------------------------------------------------------------
// Tables

// The worksheet a table part is read over: a header row with texts equal but for case, a number,
// a formula, a line break, a boolean, a text that reads like a generated name and gaps; two data
// rows.
constexpr std::string_view TABLE_SHEET =
    R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">)"
    R"(<dimension ref="A1:H3"/><sheetData>)"
    R"(<row r="1"><c r="A1" t="inlineStr"><is><t>Name</t></is></c>)"
    R"(<c r="B1" t="inlineStr"><is><t>name</t></is></c><c r="C1"><v>12</v></c>)"
    R"(<c r="D1"><f>1+1</f><v>2</v></c><c r="E1" t="inlineStr"><is><t>line&#10;break</t></is></c>)"
    R"(<c r="F1" t="b"><v>1</v></c><c r="H1" t="inlineStr"><is><t>Column1</t></is></c></row>)"
    R"(<row r="2"><c r="A2"><v>1</v></c></row><row r="3"><c r="A3"><v>2</v></c></row>)"
    R"(</sheetData></worksheet>)";
const xlsx::SheetEntry TABLE_SHEET_ENTRY{"Data", "xl/worksheets/sheet1.xml", "rId1", true};
constexpr std::string_view TABLE_PART = "xl/tables/table1.xml";

// Column names store control characters as _xHHHH_: the header text that a name stands for.
std::string header_of_name(std::string_view name) {
    std::string text;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name.substr(i, 2) == "_x" && i + 7 <= name.size() && name[i + 6] == '_') {
            const std::string hex(name.substr(i + 2, 4));
            if (hex.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
                text += static_cast<char>(std::stoi(hex, nullptr, 16));
                i += 6;
                continue;
            }
        }
        text += name[i];
    }
    return text;
}

struct Range {
    xlsx::CellPosition first;
    xlsx::CellPosition last;
};

std::optional<Range> range_of(std::string_view ref) {
    const std::size_t colon = ref.find(':');
    const auto first = xlsx::parse_cell_reference(ref.substr(0, colon));
    const auto last =
        colon == std::string_view::npos ? first : xlsx::parse_cell_reference(ref.substr(colon + 1));
    if (!first || !last || first->row > last->row || first->column > last->column) return {};
    return Range{*first, *last};
}

bool inside(const Range& inner, const Range& outer) {
    return inner.first.row >= outer.first.row && inner.last.row <= outer.last.row &&
           inner.first.column >= outer.first.column && inner.last.column <= outer.last.column;
}

std::string range_text(const Range& range) {
    return xlsx::cell_reference(range.first.row, range.first.column) + ":" +
           xlsx::cell_reference(range.last.row, range.last.column);
}

// Sets `range` on a fresh reading of the table part and checks what Excel requires of the table
// it writes: its ref, one column per range column with a unique name, its filter and sort inside
// the range, and each added column's header cell holding its name.
void check_table_range(std::string_view input, const Range& range) {
    xlsx::WorkbookImpl book;
    book.file = std::string(INPUT_FILE);
    book.content_types = std::make_unique<xlsx::ContentTypes>(
        R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>)");
    book.workbook_rels = std::make_unique<xlsx::Relationships>();
    const auto sheet = book.parse_sheet(TABLE_SHEET_ENTRY, TABLE_SHEET);
    std::unique_ptr<xlsx::TableImpl> read;
    if (!succeeds_or_fails_clearly(INPUT_FILE, [&] {
            read = std::make_unique<xlsx::TableImpl>(*sheet, std::string(TABLE_PART), "rId1", input,
                                                     part_context(TABLE_PART));
        })) {
        return;
    }
    xlsx::TableImpl& table = *read;
    const pugi::xml_node columns_before =
        xlsx::detail::child_named(table.definition().document_element(), "tableColumns");
    std::vector<std::string> kept_names;
    for (pugi::xml_node column : children_named(columns_before, "tableColumn"))
        kept_names.emplace_back(column.attribute("name").value());
    const std::uint32_t width = range.last.column - range.first.column + 1;
    if (kept_names.size() > width) kept_names.resize(width);
    const auto unique = [](const std::vector<std::string>& names) {
        std::unordered_set<std::u32string> keys;
        for (const std::string& name : names) {
            if (!keys.insert(xlsx::detail::case_key(name)).second) return false;
        }
        return true;
    };
    const bool names_were_unique = unique(kept_names);
    const unsigned header_rows =
        table.definition().document_element().attribute("headerRowCount").as_uint(1);

    if (!succeeds_or_fails_clearly(INPUT_FILE, [&] { table.set_ref(range_text(range)); })) return;
    const pugi::xml_document doc =
        written_document(xlsx::detail::serialize_xml(table.definition()), "table");
    const pugi::xml_node root = doc.document_element();
    expect(std::string_view(root.attribute("ref").value()) == range_text(range) &&
               table.ref == range_text(range),
           "the table's ref is not the range set");
    const pugi::xml_node columns_node = xlsx::detail::child_named(root, "tableColumns");
    const std::vector<pugi::xml_node> columns = children_named(columns_node, "tableColumn");
    expect(columns.size() == width && columns_node.attribute("count").as_uint() == width,
           "the table has another number of columns than its range");
    std::vector<std::string> names;
    for (pugi::xml_node column : columns) names.emplace_back(column.attribute("name").value());
    expect(!names_were_unique || unique(names), "two columns of the table have one name");
    for (std::size_t i = kept_names.size(); i < names.size() && header_rows > 0; ++i) {
        const auto column = static_cast<std::uint32_t>(range.first.column + i);
        const xlsx::detail::Cell* cell = sheet->data.find(range.first.row, column);
        expect(cell != nullptr && corvenna::is_text(cell->value) &&
                   std::get<std::string>(cell->value) == header_of_name(names[i]),
               "the header cell of an added column does not hold its name");
    }
    // Every filter and sort, also those that a part repeats.
    std::vector<pugi::xml_node> owners = children_named(root, "autoFilter");
    for (pugi::xml_node filter : owners) {
        const auto filtered = range_of(filter.attribute("ref").value());
        expect(filtered && inside(*filtered, range), "the table's filter lies outside its range");
    }
    owners.insert(owners.begin(), root);
    for (pugi::xml_node owner : owners) {
        for (pugi::xml_node sort : children_named(owner, "sortState")) {
            const auto sorted = range_of(sort.attribute("ref").value());
            expect(sorted && inside(*sorted, range), "the table's sort lies outside its range");
        }
    }
}

}  // namespace

void shared_strings(std::string_view input) {
    std::vector<std::string> items;
    if (!succeeds_or_fails_clearly(INPUT_FILE, [&] {
            items = xlsx::parse_shared_strings(input, part_context("xl/sharedStrings.xml"));
        })) {
        return;
    }
    // Written as a save writes the part, the items read back as they were.
    std::string written = xlsx::shared_strings_opening(items.size());
    std::string escaped;
    for (const std::string& item : items) {
        escaped.clear();
        xlsx::append_xml_escaped(escaped, item);
        xlsx::append_shared_string_item(written, escaped);
    }
    written += xlsx::SHARED_STRINGS_CLOSING;
    std::vector<std::string> back;
    try {
        back = xlsx::parse_shared_strings(written, "written");
    } catch (const std::exception& error) {
        throw Finding(std::string("the written shared strings cannot be read: ") + error.what());
    }
    expect(back == items, "the written shared strings read back other texts");
}

void relationships(std::string_view input) {
    const std::string context = part_context("xl/_rels/workbook.xml.rels");
    std::unique_ptr<xlsx::Relationships> rels;
    if (!succeeds_or_fails_clearly(
            INPUT_FILE, [&] { rels = std::make_unique<xlsx::Relationships>(input, context); })) {
        return;
    }
    const std::vector<xlsx::Relationship> listed = rels->list();
    const auto read_back = [&](std::string_view what) {
        try {
            return xlsx::Relationships(rels->serialize(), "written").list();
        } catch (const std::exception& error) {
            throw Finding("the relationships " + std::string(what) +
                          " cannot be read: " + error.what());
        }
    };
    expect(same_relationships(read_back("as written"), listed),
           "the written relationships read back others");
    // An added relationship takes an Id of its own; removing it leaves the others as they were.
    const std::string id = rels->add(xlsx::REL_TYPE_TABLE, "../tables/table1.xml");
    expect(
        std::none_of(listed.begin(), listed.end(), [&](const auto& rel) { return rel.id == id; }),
        "an added relationship takes an Id in use");
    const std::vector<xlsx::Relationship> added = rels->list();
    expect(added.size() == listed.size() + 1 && rels->find(id).target == "../tables/table1.xml",
           "the added relationship is not listed");
    expect(same_relationships(read_back("with one added"), added),
           "the written relationships read back others");
    expect(rels->remove(id) && same_relationships(rels->list(), listed),
           "removing the added relationship changes the others");
    // A part's relative target leads where the target it came from does.
    for (const xlsx::Relationship& rel : listed) {
        if (rel.external) continue;
        const std::string part = xlsx::resolve_target(RELATIONSHIPS_SOURCE, rel.target);
        expect(xlsx::resolve_target(RELATIONSHIPS_SOURCE,
                                    xlsx::relative_target(RELATIONSHIPS_SOURCE, part)) == part,
               "the relative target of " + part + " leads elsewhere");
    }
}

void content_types(std::string_view input) {
    std::unique_ptr<xlsx::ContentTypes> types;
    if (!succeeds_or_fails_clearly(INPUT_FILE, [&] {
            types =
                std::make_unique<xlsx::ContentTypes>(input, part_context(xlsx::CONTENT_TYPES_PART));
        })) {
        return;
    }
    pugi::xml_document before;
    xlsx::detail::parse_xml(before, input, "read");
    constexpr std::string_view ADDED = "xl/worksheets/sheet2.xml";
    constexpr std::string_view REMOVED = "xl/sharedStrings.xml";
    types->set_override(ADDED, xlsx::CT_WORKSHEET);
    types->ensure_default("rels", xlsx::CT_RELATIONSHIPS);
    types->remove_override(REMOVED);
    const std::string written = types->serialize();
    const pugi::xml_document after = written_document(written, "content types");
    try {
        xlsx::ContentTypes again(written, "written");
    } catch (const std::exception& error) {
        throw Finding(std::string("the written content types cannot be read: ") + error.what());
    }
    // An edit of the one Override of a part leaves that one, saying what it was told to.
    if (overrides_of(before, ADDED) <= 1) {
        expect(overrides_of(after, ADDED) == 1, "the added part has no single Override");
    }
    if (overrides_of(before, REMOVED) <= 1)
        expect(overrides_of(after, REMOVED) == 0, "the removed part keeps its Override");
    const std::vector<pugi::xml_node> defaults =
        children_named(after.document_element(), "Default");
    expect(std::any_of(defaults.begin(), defaults.end(),
                       [](pugi::xml_node node) {
                           return xlsx::detail::equals_ignoring_case(
                               node.attribute("Extension").value(), "rels");
                       }),
           "the content types lack a Default for relationships parts");
}

void workbook_part(std::string_view input) {
    const std::string context = part_context("xl/workbook.xml");
    std::unique_ptr<xlsx::WorkbookPart> part;
    if (!succeeds_or_fails_clearly(
            INPUT_FILE, [&] { part = std::make_unique<xlsx::WorkbookPart>(input, context); })) {
        return;
    }
    part->defined_names();
    pugi::xml_document doc;
    xlsx::detail::parse_xml(doc, input, "read");
    const std::vector<std::string> ids = sheet_relationship_ids(doc);
    // Each sheet removed from a fresh reading of the part; the last sheet is never removed.
    for (std::size_t i = 0; ids.size() > 1 && i < std::min<std::size_t>(ids.size(), 4); ++i) {
        xlsx::WorkbookPart copy(input, context);
        copy.remove_sheet(ids[i]);
        expect_views_on_sheets(written_document(copy.serialize(), "workbook part"), ids.size() - 1);
    }
    part->append_sheet("Added", "rIdAdded");
    const pugi::xml_document added = written_document(part->serialize(), "workbook part");
    const std::vector<pugi::xml_node> sheets =
        children_named(xlsx::detail::child_named(added.document_element(), "sheets"), "sheet");
    expect(sheets.size() == ids.size() + 1, "the added sheet is not listed");
    expect(std::count_if(sheets.begin(), sheets.end(),
                         [&](pugi::xml_node sheet) {
                             return sheet.attribute("sheetId").as_uint() ==
                                    sheets.back().attribute("sheetId").as_uint();
                         }) == 1,
           "the added sheet takes a sheetId in use");
}

void table(std::string_view input) {
    // The table's own range when it has one, that range grown, and its first column alone.
    std::vector<Range> ranges;
    try {
        pugi::xml_document doc;
        xlsx::detail::parse_xml(doc, input, "read");
        if (const auto own = range_of(doc.document_element().attribute("ref").value())) {
            ranges.push_back(*own);
            Range grown = *own;
            grown.last.row = std::min(grown.last.row + 2, xlsx::MAX_ROWS);
            grown.last.column = std::min(grown.last.column + 3, xlsx::MAX_COLUMNS);
            ranges.push_back(grown);
            Range first_column = *own;
            first_column.last.column = first_column.first.column;
            ranges.push_back(first_column);
        }
    } catch (const xlsx::FormatError&) {
        // the table's reading below fails clearly
    }
    if (ranges.empty()) ranges.push_back(*range_of("A1:H3"));
    for (const Range& range : ranges) check_table_range(input, range);
}

}  // namespace fuzzing
