/*
 * Edits the workbook's XML tree in place and writes it out again on serialize. Sheets are found by
 * relationship id, but names and views refer to them by position, so removing a sheet also has to
 * renumber those references. The constructor refuses a part without a sheet list, and the other
 * methods rely on that. Each editing method sets changed_, which tells the caller that the tree
 * differs from what was read.
 */
#include "xlsx/parts/workbook_part.h"

#include <algorithm>
#include <charconv>

#include "xlsx/errors.h"
#include "xlsx/xml/xml_dom.h"

namespace xlsx {

namespace {

// Positions in this list are the indexes that localSheetId, firstSheet and activeTab use, so
// children that are not sheet elements must not be counted.
std::vector<pugi::xml_node> sheet_elements(pugi::xml_node sheets) {
    std::vector<pugi::xml_node> list;
    for (pugi::xml_node node : sheets.children()) {
        if (detail::has_local_name(node, "sheet")) list.push_back(node);
    }
    return list;
}

// A missing state attribute reads as empty and means visible.
bool is_visible(pugi::xml_node sheet) {
    const std::string_view state = sheet.attribute("state").value();
    return state.empty() || state == "visible";
}

// Index of a sheet after the removal of sheet `removed`, for an index that pointed at or beyond
// it, kept within the `count` sheets that remain.
unsigned shifted_index(unsigned index, unsigned removed, unsigned count) {
    // With sheet 1 of four removed, index 3 becomes 2, and index 1 stays and now means the sheet
    // that moved up. With sheet 3 removed, index 3 is cut to count - 1 = 2. `count` must not be 0,
    // or count - 1 would wrap round.
    if (index > removed) --index;
    return std::min(index, count - 1);
}

// The formula with every reference into sheet `name` turned into #REF!: 'Name'!A1 (quotes
// doubled inside) and, for names that need no quotes, Name!A1 after an operator or bracket.
std::string without_sheet(const std::string& formula, const std::string& name) {
    std::string quoted = "'";
    // A sheet named Year's end is searched for as 'Year''s end'!.
    for (const char ch : name) quoted += ch == '\'' ? std::string("''") : std::string(1, ch);
    quoted += "'!";
    const std::string plain = name + "!";
    std::string result;
    bool in_text = false;  // inside a "string constant"
    for (std::size_t i = 0; i < formula.size();) {
        // A doubled quote inside a string constant flips the flag twice, so the text after it
        // still counts as inside.
        if (formula[i] == '"') in_text = !in_text;
        // Without this test, removing a sheet named Data would also hit the tail of MyData!A1.
        const bool boundary = i == 0 || std::string_view("=(,;+-*/^&<> {:").find(formula[i - 1]) !=
                                            std::string_view::npos;
        if (!in_text && formula.compare(i, quoted.size(), quoted) == 0) {
            // Only the sheet prefix is replaced and the cell part stays: Data!A1 becomes #REF!A1.
            result += "#REF!";
            i += quoted.size();
        } else if (!in_text && boundary && formula.compare(i, plain.size(), plain) == 0) {
            result += "#REF!";
            i += plain.size();
        } else {
            result += formula[i++];
        }
    }
    return result;
}

}  // namespace

WorkbookPart::WorkbookPart(std::string_view xml, std::string part_name)
    : part_name_(std::move(part_name)) {
    detail::parse_xml(doc_, xml, part_name_);
    if (!detail::has_local_name(doc_.document_element(), "workbook") || !sheets_node()) {
        throw FormatError(part_name_ + ": not a workbook part with a sheet list");
    }
}

pugi::xml_node WorkbookPart::sheets_node() const {
    return detail::child_named(doc_.document_element(), "sheets");
}

// An unknown id throws before anything is altered. After that, `sheets` is kept in step with the
// document, so that the code for the views can look up the remaining sheets by their new
// positions.
void WorkbookPart::remove_sheet(std::string_view rel_id) {
    std::vector<pugi::xml_node> sheets = sheet_elements(sheets_node());
    const auto found = std::find_if(sheets.begin(), sheets.end(), [&](pugi::xml_node s) {
        return rel_id == detail::prefixed_attribute(s, "id").value();
    });
    if (found == sheets.end())
        throw FormatError(part_name_ + ": no sheet with relationship " + std::string(rel_id));
    const auto removed = static_cast<unsigned>(found - sheets.begin());
    // Copied before the node goes, because attribute text belongs to the document and the name is
    // still needed for the formulas.
    const std::string sheet_name = found->attribute("name").value();
    sheets_node().remove_child(*found);
    sheets.erase(found);
    const auto count = static_cast<unsigned>(sheets.size());
    changed_ = true;
    if (count == 0) return;  // the caller keeps at least one sheet; nothing to point at otherwise

    // Names scoped to a sheet carry its position: the removed sheet's go, later ones move up.
    pugi::xml_node root = doc_.document_element();
    if (pugi::xml_node names = detail::child_named(root, "definedNames")) {
        for (pugi::xml_node name = names.first_child(); name;) {
            // Taken first, because remove_child destroys the node and its link to the next one.
            const pugi::xml_node next = name.next_sibling();
            pugi::xml_attribute scope = name.attribute("localSheetId");
            if (scope && scope.as_uint() == removed) {
                names.remove_child(name);
                name = next;
                continue;
            }
            // With sheet 2 removed, a scope of 3 becomes 2, while a scope of 1 or none at all
            // stays as it is.
            if (scope && scope.as_uint() > removed) scope.set_value(scope.as_uint() - 1);
            // As Excel does: a reference into the removed sheet becomes #REF!.
            const std::string formula = name.text().get();
            const std::string broken = without_sheet(formula, sheet_name);
            if (broken != formula) name.text().set(broken.c_str());
            name = next;
        }
        if (!detail::child_named(names, "definedName")) root.remove_child(names);
    }

    if (pugi::xml_node views = detail::child_named(root, "bookViews")) {
        for (pugi::xml_node view : views.children()) {
            if (!detail::has_local_name(view, "workbookView")) continue;
            if (pugi::xml_attribute first = view.attribute("firstSheet")) {
                first.set_value(shifted_index(first.as_uint(), removed, count));
            }
            // A view without activeTab opens on the first sheet, hence the default of 0.
            unsigned active = shifted_index(view.attribute("activeTab").as_uint(0), removed, count);
            // Excel opens on the active tab, which must not be a hidden sheet.
            for (unsigned step = 0; step < count && !is_visible(sheets[active]); ++step) {
                // Walks right and wraps round: from sheet 2 of three it tries 0, then 1. The step
                // limit ends the search when all sheets are hidden, which leaves `active` where it
                // began.
                active = (active + 1) % count;
            }
            if (pugi::xml_attribute tab = view.attribute("activeTab")) {
                tab.set_value(active);
            } else if (active != 0) {
                // Added only when the default of 0 no longer fits, so that other views stay as
                // they were read.
                view.append_attribute("activeTab").set_value(active);
            }
        }
    }
}

void WorkbookPart::append_sheet(const std::string& name, const std::string& rel_id) {
    pugi::xml_node sheets = sheets_node();
    unsigned next_id = 1;
    for (pugi::xml_node sheet : sheet_elements(sheets)) {
        // One above the highest id in use: ids 1, 2 and 7 give 8, and an empty list gives 1. Gaps
        // are not filled.
        next_id = std::max(next_id, sheet.attribute("sheetId").as_uint() + 1);
    }
    const std::string id_name =
        detail::qualified_attribute(doc_.document_element(), detail::NS_RELATIONSHIPS, "r", "id");
    // The new element takes its parent's prefix; in a part that writes x:sheets, a bare sheet
    // element would fall outside the namespace.
    pugi::xml_node sheet = sheets.append_child((detail::prefix_of(sheets) + "sheet").c_str());
    sheet.append_attribute("name").set_value(name.c_str());
    sheet.append_attribute("sheetId").set_value(next_id);
    sheet.append_attribute(id_name.c_str()).set_value(rel_id.c_str());
    changed_ = true;
}

// Workbook-wide and sheet-scoped names are listed alike, so the same name can appear more than
// once.
std::vector<std::string> WorkbookPart::defined_names() const {
    std::vector<std::string> list;
    if (pugi::xml_node names = detail::child_named(doc_.document_element(), "definedNames")) {
        for (pugi::xml_node name : names.children()) {
            if (detail::has_local_name(name, "definedName"))
                list.emplace_back(name.attribute("name").value());
        }
    }
    return list;
}

std::string WorkbookPart::serialize() const { return detail::serialize_xml(doc_); }

// The index is written as it comes, so the caller must pass the position of an existing, visible
// sheet.
void WorkbookPart::set_active_tab(unsigned index) {
    pugi::xml_node root = doc_.document_element();
    pugi::xml_node views = detail::child_named(root, "bookViews");
    // The schema places bookViews right before the sheet list.
    if (!views) views = detail::insert_child_before(root, "bookViews", {"sheets"});
    if (!detail::child_named(views, "workbookView")) {
        views.append_child((detail::prefix_of(views) + "workbookView").c_str());
    }
    for (pugi::xml_node view : views.children()) {
        if (!detail::has_local_name(view, "workbookView")) continue;
        detail::set_attribute(view, "activeTab", std::to_string(index));
        // The tab bar starts at firstSheet: the active tab must not lie before it.
        if (pugi::xml_attribute first = view.attribute("firstSheet");
            first && first.as_uint() > index)
            first.set_value(index);
    }
    changed_ = true;
}

// An entry matches by name, whatever its case, and by scope. A workbook-wide name with the same
// text is therefore left alone, and both can stand side by side.
void WorkbookPart::set_sheet_name_formula(const std::string& name, unsigned index,
                                          const std::string& formula) {
    pugi::xml_node root = doc_.document_element();
    pugi::xml_node names = detail::child_named(root, "definedNames");
    if (!names) {
        // After the sheet list, before whatever the schema puts later.
        names = detail::insert_child_before(
            root, "definedNames",
            {"calcPr", "oleSize", "customWorkbookViews", "pivotCaches", "smartTagPr",
             "smartTagTypes", "webPublishing", "fileRecoveryPr", "webPublishObjects", "extLst"});
    }
    pugi::xml_node entry;
    for (pugi::xml_node defined : names.children()) {
        // The presence test matters for sheet 0: a missing localSheetId also reads as 0, and a
        // workbook-wide name would be taken for one of the first sheet's.
        if (detail::has_local_name(defined, "definedName") &&
            detail::equals_ignoring_case(defined.attribute("name").value(), name) &&
            defined.attribute("localSheetId") &&
            defined.attribute("localSheetId").as_uint() == index) {
            entry = defined;
        }
    }
    if (!entry) {
        entry = names.append_child((detail::prefix_of(names) + "definedName").c_str());
        entry.append_attribute("name").set_value(name.c_str());
        entry.append_attribute("localSheetId").set_value(index);
    }
    entry.text().set(formula.c_str());
    changed_ = true;
}

}  // namespace xlsx
