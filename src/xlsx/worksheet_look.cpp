// How a worksheet looks when it is opened: its column widths and a frozen header row. Nothing
// here changes a cell.
#include <charconv>
#include <string>

#include "xlsx/errors.h"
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
    pugi::xml_node root = sheet.doc.document_element();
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
    pugi::xml_node root = sheet.doc.document_element();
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

}  // namespace xlsx
