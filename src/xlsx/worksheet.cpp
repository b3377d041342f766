// Worksheet parts: parsing into the compact cell store, the cell operations, and the streamed
// serialisation that splices the rows back into the rest of the part.
#include <algorithm>
#include <optional>
#include <vector>

#include "xlsx/errors.h"
#include "xlsx/package/sheet_tables.h"
#include "xlsx/rows/cell_ref.h"
#include "xlsx/workbook_impl.h"
#include "xlsx/xml/xml_dom.h"

namespace xlsx {

namespace {

const corvenna::CellValue EMPTY_VALUE{};

void check_position(const WorksheetImpl& sheet, std::uint32_t row, std::uint32_t column) {
    if (row == 0 || row > MAX_ROWS || column == 0 || column > MAX_COLUMNS) {
        throw FormatError(sheet.context + ": row " + std::to_string(row) + ", column " +
                          std::to_string(column) +
                          " lies outside a worksheet (rows 1 to 1048576, columns A to XFD)");
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Parsing

std::unique_ptr<WorksheetImpl> WorkbookImpl::parse_sheet(const SheetEntry& entry,
                                                         std::string_view xml) {
    return parse_sheet(entry, [&](const detail::PieceSink& feed) { feed(xml); });
}

std::unique_ptr<WorksheetImpl> WorkbookImpl::parse_sheet(const SheetEntry& entry,
                                                         const detail::PartPieces& pieces) {
    auto sheet = std::make_unique<WorksheetImpl>();
    sheet->book = this;
    sheet->name = entry.name;
    sheet->part = entry.part;
    sheet->context = file + ": sheet '" + entry.name + "'";
    const std::string part_context = sheet->context + " (" + entry.part + ")";
    // The rows are read by a streaming parser straight from the part's text as it comes, which
    // refuses a part whose outline is no worksheet's; only the rest of the part is kept, and
    // becomes a document.
    detail::SheetDataSpan span = sheet->data.load(pieces, texts, shared_string_count, part_context);
    sheet->holds_shared_strings = span.refers_to_shared_strings;
    sheet->holds_inline_strings = span.holds_inline_strings;
    sheet->skeleton = std::move(span.outside);
    // Cells put in order are written back in order, as every reader expects them.
    if (sheet->data.repaired()) sheet->edited = true;
    // The placeholder of the rows takes a name the rest of the part does not hold, so that no
    // processing instruction of the part itself is ever taken for it.
    sheet->rows_placeholder = "corvenna-rows";
    while (sheet->skeleton.find(sheet->rows_placeholder) != std::string::npos)
        sheet->rows_placeholder += '-';
    // Parsed now to refuse a malformed part at the load; the document is made again when needed.
    sheet->parse_skeleton(part_context);

    const std::string rels_part = rels_part_of(entry.part);
    if (PackagePart* rels = find_part(rels_part)) {
        sheet->rels = std::make_unique<Relationships>(rels->bytes(), file + ": " + rels_part);
    }
    const std::vector<SheetTablePart> tables = sheet_table_parts(
        span.table_part_ids, sheet->rels ? sheet->rels->list() : std::vector<Relationship>(),
        entry.part);
    for (const SheetTablePart& table : tables) {
        if (!table.found()) throw FormatError(part_context + ": " + table.fault());
        auto impl = std::make_unique<TableImpl>(*sheet, table.part, table.rel_id,
                                                part_bytes(table.part), file + ": " + table.part);
        sheet->tables.push_back(std::unique_ptr<Table>(new Table(std::move(impl))));
    }
    return sheet;
}

Worksheet& WorkbookImpl::parsed(SheetSlot& slot) {
    if (!slot.sheet) {
        const PackagePart* part = find_part(slot.entry.part);
        if (part == nullptr)
            throw FormatError(file + ": the package has no part " + slot.entry.part);
        slot.sheet.reset(new Worksheet(parse_sheet(
            slot.entry, [&](const detail::PieceSink& sink) { stream_part(*part, sink); })));
    }
    return *slot.sheet;
}

// ---------------------------------------------------------------------------------------------
// WorksheetImpl

std::unique_ptr<pugi::xml_document> WorksheetImpl::parse_skeleton(
    const std::string& part_context) const {
    auto doc = std::make_unique<pugi::xml_document>();
    detail::parse_xml(*doc, skeleton, part_context);
    pugi::xml_node sheet_data = detail::child_named(doc->document_element(), "sheetData");
    if (!sheet_data) throw FormatError(part_context + ": the worksheet has no sheetData element");
    sheet_data.append_child(pugi::node_pi).set_name(rows_placeholder.c_str());
    // Rows are written without prefix; where the document prefixes the main namespace ("x:"),
    // sheetData makes it the default for them.
    if (!detail::prefix_of(sheet_data).empty() && !sheet_data.attribute("xmlns")) {
        sheet_data.append_attribute("xmlns").set_value(detail::NS_MAIN);
    }
    return doc;
}

pugi::xml_document& WorksheetImpl::document() {
    if (!doc_) {
        doc_ = parse_skeleton(context + " (" + part + ")");
        skeleton.clear();
        skeleton.shrink_to_fit();
    }
    return *doc_;
}

Extent WorksheetImpl::extent() const {
    Extent extent = data.extent();
    if (stream && stream->row_count() > 0) {
        extent.last_row = stream_first_row + static_cast<std::uint32_t>(stream->row_count()) - 1;
        extent.last_column = std::max(extent.last_column, stream->column_count());
        // Cell rows may follow the stream (appended after it was attached).
        extent.last_row = std::max(extent.last_row, data.extent().last_row);
    }
    return extent;
}

bool WorksheetImpl::row_in_stream(std::uint32_t row) const {
    return stream && row >= stream_first_row && row - stream_first_row < stream->row_count();
}

void WorksheetImpl::write_cell(std::uint32_t row, std::uint32_t column, corvenna::CellValue value) {
    if (data.set_value(row, column, std::move(value))) book->drop_calc_chain();
    edited = true;
}

Relationships& WorksheetImpl::relationships() {
    if (!rels) {
        rels = std::make_unique<Relationships>();
        book->add_generated_part(rels_part_of(part));
        book->content_types->ensure_default("rels", CT_RELATIONSHIPS);
    }
    return *rels;
}

// ---------------------------------------------------------------------------------------------
// Worksheet

Worksheet::Worksheet(std::unique_ptr<WorksheetImpl> impl) : impl_(std::move(impl)) {}
Worksheet::~Worksheet() = default;

const std::string& Worksheet::name() const { return impl_->name; }

Extent Worksheet::extent() const { return impl_->extent(); }

const corvenna::CellValue& Worksheet::value(std::uint32_t row, std::uint32_t column) const {
    const detail::Cell* cell = impl_->data.find(row, column);
    return cell == nullptr ? EMPTY_VALUE : impl_->data.value_of(*cell);
}

std::optional<std::string> Worksheet::formula(std::uint32_t row, std::uint32_t column) const {
    const detail::Cell* cell = impl_->data.find(row, column);
    const detail::CellExtra* extra = cell != nullptr ? impl_->data.extra_of(*cell) : nullptr;
    if (extra == nullptr || !extra->has_formula()) return std::nullopt;
    return extra->formula_text;
}

void Worksheet::set_value(std::uint32_t row, std::uint32_t column, corvenna::CellValue value) {
    WorksheetImpl& sheet = *impl_;
    check_position(sheet, row, column);
    if (sheet.row_in_stream(row)) {
        throw FormatError(sheet.context + ": row " + std::to_string(row) +
                          " is written by the sheet's row stream and cannot take cell values");
    }
    sheet.write_cell(row, column, std::move(value));
}

std::vector<HeaderCell> Worksheet::header_cells() const {
    const std::uint32_t last_column = extent().last_column;
    std::vector<HeaderCell> cells;
    cells.reserve(last_column);
    for (std::uint32_t column = 1; column <= last_column; ++column)
        cells.push_back({column, value(1, column)});
    return cells;
}

std::vector<std::vector<corvenna::CellValue>> Worksheet::rows_from(std::uint32_t first_row) const {
    const Extent extent = this->extent();
    if (first_row == 0) first_row = 1;
    if (first_row > extent.last_row) return {};
    std::vector<std::vector<corvenna::CellValue>> result(
        extent.last_row - first_row + 1, std::vector<corvenna::CellValue>(extent.last_column));
    const std::vector<detail::Row>& rows = impl_->data.rows();
    for (std::size_t i = impl_->data.lower_bound(first_row); i < rows.size(); ++i) {
        const detail::Row& row = rows[i];
        if (row.number > extent.last_row) break;
        std::vector<corvenna::CellValue>& values = result[row.number - first_row];
        for (const detail::Cell& cell : row.cells) {
            if (cell.column > extent.last_column) break;
            values[cell.column - 1] = impl_->data.value_of(cell);
        }
    }
    return result;
}

void Worksheet::append_row(const std::vector<corvenna::CellValue>& values) {
    const std::uint32_t row = extent().last_row + 1;
    if (row > MAX_ROWS)
        throw FormatError(impl_->context + ": the sheet is full; no row can be appended");
    if (values.size() > MAX_COLUMNS) {
        throw FormatError(impl_->context + ": a row of " + std::to_string(values.size()) +
                          " values is wider than a worksheet");
    }
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!corvenna::is_empty(values[i]))
            set_value(row, static_cast<std::uint32_t>(i + 1), values[i]);
    }
}

void Worksheet::shift_rows_down(std::uint32_t first_row, std::uint32_t count) {
    WorksheetImpl& sheet = *impl_;
    const std::vector<detail::Row>& rows = sheet.data.rows();
    if (count == 0 || rows.empty() || rows.back().number < first_row) return;
    if (sheet.stream && sheet.stream_first_row + sheet.stream->row_count() > first_row) {
        throw FormatError(sheet.context + ": rows from row " + std::to_string(first_row) +
                          " meet the sheet's row stream and cannot move");
    }
    if (count > MAX_ROWS - rows.back().number) {
        throw FormatError(sheet.context + ": the sheet is full; rows from row " +
                          std::to_string(first_row) + " cannot move down");
    }
    sheet.data.shift_rows_down(first_row, count);
    // The calculation chain lists formula cells by their place.
    sheet.book->drop_calc_chain();
    sheet.edited = true;
}

void Worksheet::attach_row_stream(std::unique_ptr<RowStream> stream) {
    WorksheetImpl& sheet = *impl_;
    sheet.stream.reset();
    const std::uint32_t first = sheet.data.extent().last_row + 1;
    const std::size_t count = stream ? stream->row_count() : 0;
    if (count > MAX_ROWS || first - 1 + count > MAX_ROWS) {
        throw FormatError(sheet.context + ": " + std::to_string(count) +
                          " rows do not fit below row " + std::to_string(first - 1));
    }
    if (count > 0) {
        // Rows that only carry formatting where the stream writes would be duplicate row elements.
        sheet.data.drop_rows_without_values(first, first + static_cast<std::uint32_t>(count) - 1);
    }
    sheet.stream = std::move(stream);
    sheet.stream_first_row = first;
    sheet.edited = true;
}

std::vector<Table*> Worksheet::tables() {
    std::vector<Table*> list;
    list.reserve(impl_->tables.size());
    for (const auto& table : impl_->tables) list.push_back(table.get());
    return list;
}

}  // namespace xlsx
