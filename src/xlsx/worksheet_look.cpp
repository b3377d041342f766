// How a workbook looks when it is opened or printed: column widths, a frozen header row, print
// setup, number formats and the sheet it opens on. Nothing here changes a cell's value.
#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>

#include "xlsx/errors.h"
#include "xlsx/package/content_types.h"
#include "xlsx/package/part_names.h"
#include "xlsx/package/relationships.h"
#include "xlsx/rows/cell_ref.h"
#include "xlsx/workbook_impl.h"
#include "xlsx/xml/xml_dom.h"

namespace xlsx {

namespace {

// Excel's limit for a column width, in characters.
constexpr double MAX_COLUMN_WIDTH = 255;

std::string number_text(double value) {
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return std::string(digits, end);
}

void remove_children_named(pugi::xml_node parent, std::string_view local) {
    for (pugi::xml_node child = parent.first_child(); child;) {
        pugi::xml_node next = child.next_sibling();
        if (detail::has_local_name(child, local)) parent.remove_child(child);
        child = next;
    }
}

void set_attribute(pugi::xml_node element, const char* name, const std::string& value) {
    element.append_attribute(name).set_value(value.c_str());
}

// The first view of a worksheet, made (with the list of views) when it has none.
pugi::xml_node first_sheet_view(pugi::xml_node root) {
    pugi::xml_node views = detail::child_named(root, "sheetViews");
    if (!views) {
        views =
            detail::insert_child_before(root, "sheetViews", {"sheetFormatPr", "cols", "sheetData"});
    }
    pugi::xml_node view = detail::child_named(views, "sheetView");
    if (!view) {
        view = views.append_child((detail::prefix_of(views) + "sheetView").c_str());
        set_attribute(view, "workbookViewId", "0");
    }
    return view;
}

// The child `local` of `parent`, created before the first of `followers` when absent.
pugi::xml_node child_or_new(pugi::xml_node parent, const std::string& local,
                            std::initializer_list<std::string_view> followers) {
    pugi::xml_node child = detail::child_named(parent, local);
    return child ? child : detail::insert_child_before(parent, local, followers);
}

// What Excel writes for a workbook without formatting: one font, the two fills it requires,
// one border, the Normal style and its cell format.
constexpr const char* MINIMAL_STYLES =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
    "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
    "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
    "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
    "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
    "</cellStyleXfs>"
    "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" "
    "xfId=\"0\"/></cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
    "</styleSheet>";

std::size_t element_count(pugi::xml_node parent, std::string_view local) {
    std::size_t count = 0;
    for (pugi::xml_node child : parent.children()) count += detail::has_local_name(child, local);
    return count;
}

}  // namespace

void Worksheet::set_column_widths(const std::vector<double>& widths) {
    WorksheetImpl& sheet = *impl_;
    if (widths.size() > MAX_COLUMNS) {
        throw FormatError(sheet.context + ": " + std::to_string(widths.size()) +
                          " column widths for a sheet of " + std::to_string(MAX_COLUMNS) +
                          " columns");
    }
    for (const double width : widths) {
        if (!(width >= 0 && width <= MAX_COLUMN_WIDTH)) {
            throw FormatError(sheet.context + ": a column cannot be " + number_text(width) +
                              " characters wide (Excel allows 0 to 255)");
        }
    }
    pugi::xml_node root = sheet.document().document_element();
    remove_children_named(root, "cols");
    if (!widths.empty()) {
        // The schema places cols right before sheetData.
        pugi::xml_node cols = detail::insert_child_before(root, "cols", {"sheetData"});
        const std::string col = detail::prefix_of(cols) + "col";
        for (std::size_t i = 0; i < widths.size(); ++i) {
            pugi::xml_node column = cols.append_child(col.c_str());
            set_attribute(column, "min", std::to_string(i + 1));
            set_attribute(column, "max", std::to_string(i + 1));
            set_attribute(column, "width", number_text(widths[i]));
            set_attribute(column, "customWidth", "1");
        }
    }
    sheet.edited = true;
}

void Worksheet::freeze_header_row() {
    WorksheetImpl& sheet = *impl_;
    pugi::xml_node root = sheet.document().document_element();
    pugi::xml_node view = first_sheet_view(root);
    // A view holds one pane, first among its children; its selections name the panes they
    // belong to, so the old ones go with the old pane.
    remove_children_named(view, "pane");
    remove_children_named(view, "selection");
    const std::string prefix = detail::prefix_of(view);
    pugi::xml_node pane = view.prepend_child((prefix + "pane").c_str());
    set_attribute(pane, "ySplit", "1");
    set_attribute(pane, "topLeftCell", "A2");
    set_attribute(pane, "activePane", "bottomLeft");
    set_attribute(pane, "state", "frozen");
    pugi::xml_node selection = view.insert_child_after((prefix + "selection").c_str(), pane);
    set_attribute(selection, "pane", "bottomLeft");
    set_attribute(selection, "activeCell", "A2");
    set_attribute(selection, "sqref", "A2");
    sheet.edited = true;
}

void Worksheet::print_one_page_wide_with_header() {
    WorksheetImpl& sheet = *impl_;
    pugi::xml_node root = sheet.document().document_element();
    // sheetPr comes first of all; its pageSetUpPr after tabColor and outlinePr.
    pugi::xml_node properties = detail::child_named(root, "sheetPr");
    if (!properties) properties = root.prepend_child((detail::prefix_of(root) + "sheetPr").c_str());
    pugi::xml_node fit = detail::child_named(properties, "pageSetUpPr");
    if (!fit) {
        fit = properties.append_child((detail::prefix_of(properties) + "pageSetUpPr").c_str());
    }
    detail::set_attribute(fit, "fitToPage", "1");
    // Before every child that the schema puts after pageSetup.
    pugi::xml_node setup = child_or_new(
        root, "pageSetup",
        {"headerFooter", "rowBreaks", "colBreaks", "customProperties", "cellWatches",
         "ignoredErrors", "smartTags", "drawing", "legacyDrawing", "legacyDrawingHF", "picture",
         "oleObjects", "controls", "webPublishItems", "tableParts", "extLst"});
    detail::set_attribute(setup, "orientation", "landscape");
    detail::set_attribute(setup, "fitToWidth", "1");
    // 0: as many pages tall as the rows take.
    detail::set_attribute(setup, "fitToHeight", "0");
    sheet.edited = true;

    // The rows repeated on every page are a name of the sheet's own, in the workbook part.
    WorkbookImpl& book = *sheet.book;
    for (std::size_t i = 0; i < book.sheets.size(); ++i) {
        if (book.sheets[i].entry.name != sheet.name) continue;
        std::string quoted = "'";
        for (const char ch : sheet.name)
            quoted += ch == '\'' ? std::string("''") : std::string(1, ch);
        book.workbook->set_sheet_name_formula("_xlnm.Print_Titles", static_cast<unsigned>(i),
                                              quoted + "'!$1:$1");
    }
}

std::uint32_t Workbook::add_number_format(const std::string& format_code) {
    WorkbookImpl& book = *impl_;
    std::string part_name;
    for (const Relationship& rel : book.workbook_rels->list()) {
        if (rel.external || !is_relationship_kind(rel, "styles")) continue;
        const std::string target = resolve_target(book.workbook_part_name, rel.target);
        // A relationship to a styles part the package lacks would stand beside the new one.
        if (book.find_part(target) == nullptr) {
            book.workbook_rels->remove(rel.id);
        } else {
            part_name = target;
        }
    }
    if (part_name.empty()) {
        const std::string folder =
            book.workbook_part_name.substr(0, book.workbook_part_name.rfind('/') + 1);
        // Where Excel puts it, unless that name is taken.
        part_name = book.find_part(folder + "styles.xml") == nullptr
                        ? folder + "styles.xml"
                        : book.free_part_name(folder, "styles", ".xml");
        book.parts.push_back({part_name, MINIMAL_STYLES});
        book.parts_changed();
        book.content_types->set_override(part_name, CT_STYLES);
        book.workbook_rels->add(REL_TYPE_STYLES,
                                relative_target(book.workbook_part_name, part_name));
    }
    PackagePart& part = *book.find_part(part_name);
    pugi::xml_document doc;
    detail::parse_xml(doc, part.bytes(), book.file + ": " + part_name);
    pugi::xml_node root = doc.document_element();
    pugi::xml_node cell_formats = detail::child_named(root, "cellXfs");
    if (!detail::has_local_name(root, "styleSheet") || !cell_formats ||
        !detail::child_named(cell_formats, "xf")) {
        throw FormatError(book.file + ": " + part_name + ": no cell formats (cellXfs)");
    }

    // The schema puts numFmts first; custom format ids start at 164.
    pugi::xml_node formats =
        child_or_new(root, "numFmts",
                     {"fonts", "fills", "borders", "cellStyleXfs", "cellXfs", "cellStyles", "dxfs",
                      "tableStyles", "colors", "extLst"});
    unsigned format_id = 0;
    unsigned highest = 163;
    for (pugi::xml_node format : formats.children()) {
        if (!detail::has_local_name(format, "numFmt")) continue;
        highest = std::max(highest, format.attribute("numFmtId").as_uint());
        if (format_code == format.attribute("formatCode").value()) {
            format_id = format.attribute("numFmtId").as_uint();
        }
    }
    if (format_id == 0) {
        format_id = highest + 1;
        pugi::xml_node format =
            formats.append_child((detail::prefix_of(formats) + "numFmt").c_str());
        format.append_attribute("numFmtId").set_value(format_id);
        format.append_attribute("formatCode").set_value(format_code.c_str());
        detail::set_attribute(formats, "count", std::to_string(element_count(formats, "numFmt")));
    }

    // A cell format that is this one already (a workbook converted before) serves again.
    std::uint32_t position = 0;
    for (pugi::xml_node xf : cell_formats.children()) {
        if (!detail::has_local_name(xf, "xf")) continue;
        const bool plain = !xf.first_child() &&
                           std::distance(xf.attributes_begin(), xf.attributes_end()) == 6 &&
                           xf.attribute("numFmtId").as_uint() == format_id &&
                           xf.attribute("applyNumberFormat").as_uint() == 1 &&
                           std::string_view(xf.attribute("fontId").value()) == "0" &&
                           std::string_view(xf.attribute("fillId").value()) == "0" &&
                           std::string_view(xf.attribute("borderId").value()) == "0" &&
                           std::string_view(xf.attribute("xfId").value()) == "0";
        if (plain) return position;
        ++position;
    }

    const auto index = static_cast<std::uint32_t>(element_count(cell_formats, "xf"));
    pugi::xml_node format =
        cell_formats.append_child((detail::prefix_of(cell_formats) + "xf").c_str());
    format.append_attribute("numFmtId").set_value(format_id);
    for (const char* attribute : {"fontId", "fillId", "borderId", "xfId"}) {
        format.append_attribute(attribute).set_value(0);
    }
    format.append_attribute("applyNumberFormat").set_value(1);
    detail::set_attribute(cell_formats, "count", std::to_string(index + 1));
    part.set_bytes(detail::serialize_xml(doc));
    return index;
}

void Workbook::set_active_sheet(std::string_view name) {
    WorkbookImpl& book = *impl_;
    std::optional<unsigned> index;
    for (std::size_t i = 0; i < book.sheets.size(); ++i) {
        if (book.sheets[i].entry.name == name) index = static_cast<unsigned>(i);
    }
    if (!index || find_sheet(name) == nullptr) {
        throw FormatError(book.file + ": the workbook has no worksheet '" + std::string(name) +
                          "'");
    }
    book.workbook->set_active_tab(*index);
    // A tab selected besides the active one would group the two sheets, so that an edit in one
    // goes into both: only the active sheet's tab stays selected.
    for (SheetSlot& slot : book.sheets) {
        if (!slot.entry.is_worksheet) continue;
        const bool active = slot.entry.name == name;
        if (!active && slot.sheet) {
            // A sheet whose outline is not parsed and does not mention the attribute has no tab
            // selected (parsing thousands of outlines to learn that would keep them all).
            const WorksheetImpl& read = *slot.sheet->impl_;
            if (!read.document_parsed() && read.skeleton.find("tabSelected") == std::string::npos)
                continue;
        } else if (!active) {
            // A part not parsed yet and not mentioning the attribute has no tab selected.
            const PackagePart* part = book.find_part(slot.entry.part);
            if (part == nullptr ||
                (part->held() && part->bytes().find("tabSelected") == std::string::npos))
                continue;
        }
        WorksheetImpl& sheet = *book.parsed(slot).impl_;
        pugi::xml_node root = sheet.document().document_element();
        if (active) first_sheet_view(root);
        pugi::xml_node views = detail::child_named(root, "sheetViews");
        if (!views) continue;
        bool changed = active;
        for (pugi::xml_node view : views.children()) {
            if (!detail::has_local_name(view, "sheetView")) continue;
            changed = view.remove_attribute("tabSelected") || changed;
            if (active && view == detail::child_named(views, "sheetView")) {
                view.prepend_attribute("tabSelected").set_value(1);
            }
        }
        if (changed) sheet.edited = true;
    }
}

}  // namespace xlsx
