// Table parts (xl/tables/tableN.xml): reading, range changes that keep the definition valid for
// Excel, and new tables with their registration in the package.
#include <algorithm>
#include <charconv>
#include <cstdint>

#include "common/format.h"
#include "xlsx/errors.h"
#include "xlsx/excel_names.h"
#include "xlsx/parts/table_part.h"
#include "xlsx/rows/cell_ref.h"
#include "xlsx/workbook_impl.h"
#include "xlsx/xml/xml_dom.h"
#include "xlsx/xml/xml_escape.h"

namespace xlsx {

namespace {

// The text a header cell gives its column, as Excel shows the value.
std::string header_text(const corvenna::CellValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    if (const auto* integer = std::get_if<std::int64_t>(&value)) return std::to_string(*integer);
    if (const auto* real = std::get_if<double>(&value)) return corvenna::shortest_number(*real);
    if (const auto* flag = std::get_if<bool>(&value)) return *flag ? "TRUE" : "FALSE";
    return {};
}

std::vector<pugi::xml_node> children_named(pugi::xml_node parent, std::string_view local) {
    std::vector<pugi::xml_node> list;
    for (pugi::xml_node child : parent.children()) {
        if (detail::has_local_name(child, local)) list.push_back(child);
    }
    return list;
}

// Makes the table's definition fit `range`: ref, auto-filter, sort state and one tableColumn per
// column (names from the header row, unique in the table; surplus columns dropped).
void apply_range(TableImpl& table, const CellRange& range) {
    pugi::xml_node root = table.definition().document_element();
    const std::string ref = range_reference(range);
    detail::set_attribute(root, "ref", ref);
    const unsigned header_rows = root.attribute("headerRowCount").as_uint(1);
    const unsigned totals_rows = root.attribute("totalsRowCount").as_uint(0);
    const std::uint32_t width = range.last.column - range.first.column + 1;
    CellRange filter = range;
    filter.last.row = std::max(
        range.first.row, range.last.row - std::min(range.last.row - range.first.row, totals_rows));

    // Every filter and sort of the definition follows the range, also where a part repeats one
    // (which the schema does not allow): none keeps the old range.
    const std::vector<pugi::xml_node> auto_filters = children_named(root, "autoFilter");
    for (pugi::xml_node auto_filter : auto_filters) {
        detail::set_attribute(auto_filter, "ref", range_reference(filter));
        for (pugi::xml_node column : children_named(auto_filter, "filterColumn")) {
            if (column.attribute("colId").as_uint() >= width) auto_filter.remove_child(column);
        }
    }
    // A remembered sort covers the data rows; it goes when its columns no longer fit. Counted
    // wide: a header row count near 2^32 must not wrap around to a row inside.
    const std::uint64_t first_data_row = std::uint64_t{range.first.row} + header_rows;
    std::vector<pugi::xml_node> owners = auto_filters;
    owners.insert(owners.begin(), root);
    for (pugi::xml_node owner : owners) {
        for (pugi::xml_node sort : children_named(owner, "sortState")) {
            bool fits = filter.last.row >= first_data_row;
            for (pugi::xml_node condition : children_named(sort, "sortCondition")) {
                const auto sorted = parse_cell_range(condition.attribute("ref").value());
                fits = fits && sorted && sorted->first.column >= range.first.column &&
                       sorted->last.column <= range.last.column;
            }
            if (!fits) {
                owner.remove_child(sort);
                continue;
            }
            const CellRange data{{static_cast<std::uint32_t>(first_data_row), range.first.column},
                                 filter.last};
            detail::set_attribute(sort, "ref", range_reference(data));
            for (pugi::xml_node condition : children_named(sort, "sortCondition")) {
                auto sorted = *parse_cell_range(condition.attribute("ref").value());
                sorted.first.row = data.first.row;
                sorted.last.row = data.last.row;
                condition.attribute("ref").set_value(range_reference(sorted).c_str());
            }
        }
    }

    pugi::xml_node columns_node = detail::child_named(root, "tableColumns");
    if (!columns_node)
        columns_node =
            detail::insert_child_before(root, "tableColumns", {"tableStyleInfo", "extLst"});
    std::vector<pugi::xml_node> columns = children_named(columns_node, "tableColumn");
    while (columns.size() > width) {
        columns_node.remove_child(columns.back());
        columns.pop_back();
    }
    std::vector<std::string> kept_names;
    std::uint32_t next_id = 1;
    for (pugi::xml_node column : columns) {
        kept_names.emplace_back(column.attribute("name").value());
        next_id = std::max(next_id, column.attribute("id").as_uint() + 1);
    }
    NameSet names(kept_names);
    WorksheetImpl& sheet = *table.sheet;
    for (auto index = static_cast<std::uint32_t>(columns.size()); index < width; ++index) {
        const std::uint32_t sheet_column = range.first.column + index;
        const detail::Cell* cell =
            header_rows > 0 ? sheet.data.find(range.first.row, sheet_column) : nullptr;
        static const corvenna::CellValue EMPTY;
        const corvenna::CellValue& value = cell ? sheet.data.value_of(*cell) : EMPTY;
        std::string text = header_text(value);
        if (text.empty()) text = "Column" + std::to_string(index + 1);
        const std::string base = encode_column_name(text);
        const std::string name = names.take_unique(base);
        pugi::xml_node column =
            columns_node.append_child((detail::prefix_of(columns_node) + "tableColumn").c_str());
        column.append_attribute("id").set_value(next_id++);
        column.append_attribute("name").set_value(name.c_str());
        // Excel wants each header cell to hold its column's name as text.
        text += name.substr(base.size());
        const bool header_matches =
            corvenna::is_text(value) && std::get<std::string>(value) == text;
        if (header_rows > 0 && !header_matches && !sheet.row_in_stream(range.first.row)) {
            sheet.write_cell(range.first.row, sheet_column, std::move(text));
        }
    }
    columns_node.remove_attribute("count");
    columns_node.prepend_attribute("count").set_value(width);
    table.ref = ref;
    table.changed = true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TableImpl

TableImpl::TableImpl(WorksheetImpl& owner, std::string part_name, std::string relationship,
                     std::string_view xml, const std::string& context)
    : sheet(&owner), part(std::move(part_name)), rel_id(std::move(relationship)), source(xml) {
    pugi::xml_document doc;
    const pugi::xml_node root = parse_table_part(doc, xml, context);
    totals_rows = root.attribute("totalsRowCount").as_uint(0);
    id = root.attribute("id").as_uint();
    name = root.attribute("name").value();
    display_name = root.attribute("displayName").value();
    // A table without its range is carried through as it is; only its range cannot be set. A
    // range that is there must lie inside the sheet, corners in order: Excel refuses the
    // workbook otherwise.
    ref = root.attribute("ref").value();
    if (!ref.empty() && !parse_table_range(ref)) {
        throw FormatError(context + ": the table's range '" + ref +
                          "' is no range of the sheet (A1 to XFD1048576, its first corner above "
                          "and left of its last)");
    }
    if (display_name.empty()) throw FormatError(context + ": the table has no name");
    if (name.empty()) name = display_name;
}

pugi::xml_document& TableImpl::definition() {
    if (!doc_) {
        auto doc = std::make_unique<pugi::xml_document>();
        parse_table_part(*doc, source, sheet->book->file + ": " + part);
        doc_ = std::move(doc);
        source.clear();
        source.shrink_to_fit();
    }
    return *doc_;
}

void TableImpl::set_ref(const std::string& range_ref) {
    const auto range = parse_table_range(range_ref);
    if (!range)
        throw FormatError(sheet->context + ": '" + range_ref + "' is no valid range for table '" +
                          name + "'");
    apply_range(*this, *range);
}

// ---------------------------------------------------------------------------------------------
// Table

Table::Table(std::unique_ptr<TableImpl> impl) : impl_(std::move(impl)) {}
Table::~Table() = default;
Table::Table(Table&&) noexcept = default;
Table& Table::operator=(Table&&) noexcept = default;

const std::string& Table::name() const { return impl_->name; }
const std::string& Table::display_name() const { return impl_->display_name; }
const std::string& Table::ref() const { return impl_->ref; }

std::uint32_t Table::totals_row_count() const { return impl_->totals_rows; }

void Table::set_ref(const std::string& ref) { impl_->set_ref(ref); }

// ---------------------------------------------------------------------------------------------
// New tables

Table& Worksheet::add_table(const std::string& name, const std::string& ref,
                            const TableStyle& style) {
    WorksheetImpl& sheet = *impl_;
    WorkbookImpl& book = *sheet.book;
    const auto range = parse_table_range(ref);
    if (!range)
        throw FormatError(sheet.context + ": '" + ref + "' is no valid range for table '" + name +
                          "'");
    check_table_name(name, sheet.context);

    // Table names share one namespace with the defined names, without regard to case.
    std::vector<std::string> taken = book.workbook->defined_names();
    std::uint32_t id = 1;
    for (const TableIdentity& table : book.table_identities()) {
        taken.push_back(table.name);
        id = std::max(id, table.id + 1);
    }
    const std::string unique = NameSet(taken).take_unique(name);

    const std::string folder =
        book.workbook_part_name.substr(0, book.workbook_part_name.rfind('/') + 1);
    const std::string part = book.free_part_name(folder + "tables/", "table", ".xml");
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<table xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" id=\"";
    xml += std::to_string(id);
    xml += "\" name=\"";
    append_xml_escaped(xml, unique);
    xml += "\" displayName=\"";
    append_xml_escaped(xml, unique);
    xml += "\" ref=\"" + range_reference(*range) + "\" totalsRowShown=\"0\"><autoFilter ref=\"" +
           range_reference(*range) + "\"/><tableColumns count=\"0\"/><tableStyleInfo name=\"";
    append_xml_escaped(xml, style.name);
    const auto flag = [](bool on) { return on ? "\"1\"" : "\"0\""; };
    xml += std::string("\" showFirstColumn=") + flag(style.show_first_column) +
           " showLastColumn=" + flag(style.show_last_column) +
           " showRowStripes=" + flag(style.show_row_stripes) +
           " showColumnStripes=" + flag(style.show_column_stripes) + "/></table>";

    const std::string rel_id =
        sheet.relationships().add(REL_TYPE_TABLE, relative_target(sheet.part, part));
    auto impl = std::make_unique<TableImpl>(sheet, part, rel_id, xml, book.file + ": " + part);
    apply_range(*impl, *range);
    book.add_generated_part(part);
    book.content_types->set_override(part, CT_TABLE);

    // tableParts is the worksheet's last child but its extension list.
    pugi::xml_node root = sheet.document().document_element();
    pugi::xml_node table_parts = detail::child_named(root, "tableParts");
    if (!table_parts) table_parts = detail::insert_child_before(root, "tableParts", {"extLst"});
    const std::string id_name =
        detail::qualified_attribute(root, detail::NS_RELATIONSHIPS, "r", "id");
    table_parts.append_child((detail::prefix_of(table_parts) + "tablePart").c_str())
        .append_attribute(id_name.c_str())
        .set_value(rel_id.c_str());
    table_parts.remove_attribute("count");
    table_parts.prepend_attribute("count").set_value(
        children_named(table_parts, "tablePart").size());

    sheet.tables.push_back(std::unique_ptr<Table>(new Table(std::move(impl))));
    sheet.edited = true;
    return *sheet.tables.back();
}

}  // namespace xlsx
