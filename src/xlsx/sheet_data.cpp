#include "xlsx/sheet_data.h"

#include <expat.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <new>

#include "xlsx/cell_ref.h"
#include "xlsx/errors.h"
#include "xlsx/sheet_cells.h"
#include "xlsx/xml_support.h"

namespace xlsx::detail {

namespace {

void append_raw_attribute(std::string& out, const char* name, const char* value) {
    out += ' ';
    out += name;
    out += "=\"";
    append_xml_escaped(out, value);
    out += '"';
}

// Everything a cell element says, before it becomes a Cell.
struct CellSource {
    CellType type = CellType::number;
    std::string value_text;
    bool has_value = false;
    bool has_inline = false;
    std::string inline_text;  ///< `<is>`: its `<t>`, or its runs' `<t>` joined
    bool has_formula = false;
    std::string formula_xml;
    std::string formula_text;
    std::string tail_xml;
};

// The value a cell stores, from its type and its `<v>` (or, for an inline string, `<is>`)
// content, as the cursor decodes it.
corvenna::CellValue cell_value(const SheetCursor& cursor, const CellSource& src, CellKind& kind) {
    kind = CellKind::plain;
    const bool inline_text = src.type == CellType::inline_string && src.has_inline;
    if (!inline_text && !src.has_value) return {};
    const StoredValue value =
        cursor.decode(src.type, inline_text ? src.inline_text : src.value_text);
    switch (value.kind) {
        case ValueKind::none:
            return {};
        case ValueKind::number:
            return number_value(value.text);
        case ValueKind::boolean:
            return value.text == "1";
        case ValueKind::error:
            kind = CellKind::error;
            break;
        case ValueKind::date:
            kind = CellKind::date;
            break;
        case ValueKind::text:
            break;
    }
    return std::string(value.text);
}

// Cells of a row in column order, a later cell with the same reference replacing the earlier.
void put_cells_in_order(std::vector<Cell>& cells) {
    std::stable_sort(cells.begin(), cells.end(),
                     [](const Cell& a, const Cell& b) { return a.column < b.column; });
    std::size_t out = 0;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (i + 1 < cells.size() && cells[i + 1].column == cells[i].column) continue;
        if (out != i) cells[out] = std::move(cells[i]);
        ++out;
    }
    cells.resize(out);
}

// The start tag without its closing '>': whether the element is empty decides between ">" and "/>".
void append_open_start_tag(std::string& out, const XML_Char* name, const XML_Char** attributes) {
    out += '<';
    out += name;
    for (const XML_Char** a = attributes; *a != nullptr; a += 2) {
        out += ' ';
        out += a[0];
        out += "=\"";
        append_xml_escaped(out, a[1]);
        out += '"';
    }
}

struct ParserDeleter {
    void operator()(XML_Parser parser) const noexcept { XML_ParserFree(parser); }
};

// Reads a worksheet part with expat, its rows straight into rows and cells: no document tree of
// a sheet with hundreds of thousands of cells is ever built. Elements inside sheetData that the
// store has no field for (extension lists) are kept as raw XML.
class SheetDataParser {
public:
    SheetDataParser(const std::vector<std::string>& shared_strings, const std::string& context)
        : cursor_(context, shared_strings) {}

    std::vector<Row> rows;
    std::vector<CellExtra> extras;
    bool repaired = false;  ///< cells stood out of order or twice
    /// Where sheetData's content stands, and whether a cell referred to the shared strings. Such
    /// a cell is rewritten even when it holds nothing: the saved package has no table for it to
    /// refer to.
    SheetDataSpan span;

    void parse(std::string_view xml) {
        const std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(XML_ParserCreate(nullptr));
        if (!parser) throw std::bad_alloc();
        parser_ = parser.get();
        XML_SetUserData(parser_, this);
        XML_SetElementHandler(parser_, &SheetDataParser::on_start, &SheetDataParser::on_end);
        XML_SetCharacterDataHandler(parser_, &SheetDataParser::on_text);
        XML_SetXmlDeclHandler(parser_, &SheetDataParser::on_declaration);
        XML_SetStartDoctypeDeclHandler(parser_, &SheetDataParser::on_doctype);
        // Fed in pieces, as the row reader feeds it: expat copies its input into a buffer of its
        // own. Each piece ends right after a '>' (see piece_end_after_tag) or at the part's end.
        constexpr std::size_t PIECE = 1 << 16;
        std::size_t at = 0;
        bool last = false;
        while (!last) {
            const std::size_t wanted = std::min(at + PIECE - 1, xml.size());
            const std::size_t tag_end = xml.find('>', wanted);
            const std::size_t end =
                std::min({tag_end == std::string_view::npos ? xml.size() : tag_end + 1,
                          wanted + PIECE_STRETCH_MAX, xml.size()});
            last = end == xml.size();
            if (XML_Parse(parser_, xml.data() + at, static_cast<int>(end - at), last) !=
                XML_STATUS_OK) {
                if (failure_) std::rethrow_exception(failure_);
                // Without a position (a part that ends before its root element) the fault lies
                // at the end.
                const XML_Index fault = XML_GetCurrentByteIndex(parser_);
                cursor_.fail_xml(static_cast<std::uint64_t>(fault < 0 ? end : fault),
                                 XML_ErrorString(XML_GetErrorCode(parser_)));
            }
            at = end;
        }
        cursor_.end_document();
    }

private:
    static void XMLCALL on_start(void* self, const XML_Char* name, const XML_Char** attributes) {
        static_cast<SheetDataParser*>(self)->guarded(
            [&](SheetDataParser& p) { p.start(name, attributes); });
    }
    static void XMLCALL on_end(void* self, const XML_Char* name) {
        static_cast<SheetDataParser*>(self)->guarded([&](SheetDataParser& p) { p.end(name); });
    }
    static void XMLCALL on_text(void* self, const XML_Char* text, int length) {
        static_cast<SheetDataParser*>(self)->guarded([&](SheetDataParser& p) {
            p.text(std::string_view(text, static_cast<std::size_t>(length)));
        });
    }
    static void XMLCALL on_declaration(void* self, const XML_Char*, const XML_Char* encoding, int) {
        static_cast<SheetDataParser*>(self)->guarded(
            [&](SheetDataParser& p) { p.cursor_.declared_encoding(encoding); });
    }
    static void XMLCALL on_doctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*,
                                   int) {
        static_cast<SheetDataParser*>(self)->guarded([&](SheetDataParser& p) {
            p.cursor_.document_type(static_cast<std::uint64_t>(XML_GetCurrentByteIndex(p.parser_)));
        });
    }

    // Exceptions must not cross expat's C frames: parked here, rethrown once parsing stopped.
    template <typename F>
    void guarded(F&& action) {
        if (failure_) return;
        try {
            action(*this);
        } catch (...) {
            failure_ = std::current_exception();
            XML_StopParser(parser_, XML_FALSE);
        }
    }

    void capture_raw(std::string& target, const XML_Char* name, const XML_Char** attributes) {
        raw_ = &target;
        raw_depth_ = cursor_.depth();
        append_open_start_tag(target, name, attributes);
        raw_tag_open_ = true;
    }

    void close_raw_start_tag() {
        if (raw_tag_open_) *raw_ += '>';
        raw_tag_open_ = false;
    }

    void start(const XML_Char* name, const XML_Char** attributes) {
        const SheetPlace parent = cursor_.place();
        const SheetPlace place = cursor_.open_element(
            name, attributes, static_cast<std::uint64_t>(XML_GetCurrentByteIndex(parser_)));
        if (raw_ != nullptr) {
            close_raw_start_tag();
            append_open_start_tag(*raw_, name, attributes);
            raw_tag_open_ = true;
            return;
        }
        switch (place) {
            case SheetPlace::outside:
                return;
            case SheetPlace::sheet_data:
                span.content_begin = static_cast<std::size_t>(XML_GetCurrentByteIndex(parser_) +
                                                              XML_GetCurrentByteCount(parser_));
                return;
            case SheetPlace::row:
                return start_row(attributes);
            case SheetPlace::cell:
                return start_cell(attributes);
            case SheetPlace::value:
                src_.has_value = true;
                src_.value_text.clear();  // a repeated <v> replaces the earlier one
                text_ = &src_.value_text;
                return;
            case SheetPlace::inline_text:
                src_.has_inline = true;
                src_.inline_text.clear();  // and so does a repeated <is>
                return;
            case SheetPlace::formula:
                src_.has_formula = true;
                formula_text_ = &src_.formula_text;
                return capture_raw(src_.formula_xml, name, attributes);
            case SheetPlace::run:
                return;
            case SheetPlace::text:
                text_ = &src_.inline_text;
                return;
            case SheetPlace::other:
                break;
        }
        // Kept with the row or cell it stands in, to be written back; anything else (inside a
        // value, an inline string, or directly in sheetData) is no part of the store.
        switch (parent) {
            case SheetPlace::row:
                return capture_raw(row_.tail_xml, name, attributes);
            case SheetPlace::cell:
                return capture_raw(src_.tail_xml, name, attributes);
            default:
                return capture_raw(discarded_, name, attributes);
        }
    }

    void end(const XML_Char* name) {
        const SheetPlace place = cursor_.place();
        const std::size_t depth = cursor_.depth();
        cursor_.close_element();
        if (raw_ != nullptr) {
            if (raw_tag_open_) {
                *raw_ += "/>";
                raw_tag_open_ = false;
            } else {
                *raw_ += "</";
                *raw_ += name;
                *raw_ += '>';
            }
            if (depth == raw_depth_) {
                raw_ = nullptr;
                formula_text_ = nullptr;
                discarded_.clear();
            }
            return;
        }
        switch (place) {
            case SheetPlace::sheet_data:
                // An empty element's end tag is its start tag, which takes no bytes of its own.
                span.content_end = XML_GetCurrentByteCount(parser_) == 0
                                       ? span.content_begin
                                       : static_cast<std::size_t>(XML_GetCurrentByteIndex(parser_));
                break;
            case SheetPlace::row:
                end_row();
                break;
            case SheetPlace::cell:
                finish_cell();
                break;
            case SheetPlace::value:
            case SheetPlace::text:
                text_ = nullptr;
                break;
            default:
                break;
        }
    }

    void text(std::string_view chunk) {
        if (raw_ != nullptr) {
            close_raw_start_tag();
            append_xml_escaped(*raw_, chunk);
            if (formula_text_ != nullptr && cursor_.depth() == raw_depth_)
                formula_text_->append(chunk);
        } else if (text_ != nullptr) {
            text_->append(chunk);
        }
    }

    void start_row(const XML_Char** attributes) {
        row_ = Row();
        row_.cells.reserve(last_row_width_);  // rows of a sheet tend to be alike
        const char* number = nullptr;
        for (const XML_Char** a = attributes; *a != nullptr; a += 2) {
            if (std::string_view(a[0]) == "r") {
                number = a[1];
            } else {
                append_raw_attribute(row_.attributes, a[0], a[1]);
            }
        }
        cursor_.open_row(number);
        row_.number = cursor_.row();
    }

    void end_row() {
        cursor_.close_row();
        row_.number = cursor_.row();
        if (cursor_.cells_out_of_order()) {
            put_cells_in_order(row_.cells);
            repaired = true;
        }
        last_row_width_ = row_.cells.size();
        rows.push_back(std::move(row_));
    }

    void start_cell(const XML_Char** attributes) {
        cell_ = Cell();
        src_.value_text.clear();
        src_.inline_text.clear();
        src_.formula_xml.clear();
        src_.formula_text.clear();
        src_.tail_xml.clear();
        src_.has_value = src_.has_inline = src_.has_formula = false;
        const char* reference = nullptr;
        const char* type = nullptr;
        for (const XML_Char** a = attributes; *a != nullptr; a += 2) {
            const std::string_view name = a[0];
            if (name == "r") {
                reference = a[1];
            } else if (name == "t") {
                type = a[1];
            } else {
                append_raw_attribute(cell_.attributes, a[0], a[1]);
            }
        }
        cell_.column = cursor_.open_cell(reference);
        row_.number = cursor_.row();
        src_.type = cursor_.type_of(type);
        span.refers_to_shared_strings =
            span.refers_to_shared_strings || src_.type == CellType::shared_string;
    }

    void finish_cell() {
        cell_.value = cell_value(cursor_, src_, cell_.kind);
        if (src_.has_formula || !src_.tail_xml.empty()) {
            CellExtra extra;
            extra.tail_xml = src_.tail_xml;
            if (src_.has_formula) {
                extra.formula_xml = src_.formula_xml;
                extra.formula_text = src_.formula_text;
                extra.cached = std::move(cell_.value);
                extra.cached_error = cell_.kind == CellKind::error;
                // A formula cell's value is its formula, as a spreadsheet user writes it.
                cell_.value = "=" + extra.formula_text;
                cell_.kind = CellKind::formula;
            }
            cell_.extra = static_cast<std::uint32_t>(extras.size());
            extras.push_back(std::move(extra));
        }
        row_.cells.push_back(std::move(cell_));
    }

    SheetCursor cursor_;
    XML_Parser parser_ = nullptr;
    std::exception_ptr failure_;
    std::size_t last_row_width_ = 0;
    Row row_;
    Cell cell_;
    CellSource src_;
    std::string* text_ = nullptr;  // where character data goes, if anywhere
    std::string* raw_ = nullptr;   // where an element kept as raw XML is written
    std::size_t raw_depth_ = 0;
    bool raw_tag_open_ = false;            // the last raw start tag still lacks its '>'
    std::string* formula_text_ = nullptr;  // the formula's own text, besides its raw XML
    std::string discarded_;
};

}  // namespace

bool holds_value(const corvenna::CellValue& value) {
    if (corvenna::is_empty(value)) return false;
    // A number beyond the range of a double is written as an empty cell.
    if (const auto* real = std::get_if<double>(&value)) return std::isfinite(*real);
    const auto* text = std::get_if<std::string>(&value);
    return text == nullptr || !text->empty();
}

SheetDataSpan SheetData::load(std::string_view xml, const std::vector<std::string>& shared_strings,
                              const std::string& context) {
    SheetDataParser parser(shared_strings, context);
    parser.parse(xml);
    rows_ = std::move(parser.rows);
    extras_ = std::move(parser.extras);
    repaired_ = parser.repaired;
    extent_.reset();
    return parser.span;
}

std::size_t SheetData::lower_bound(std::uint32_t row) const {
    const auto it = std::lower_bound(rows_.begin(), rows_.end(), row,
                                     [](const Row& r, std::uint32_t n) { return r.number < n; });
    return static_cast<std::size_t>(it - rows_.begin());
}

const Cell* SheetData::find(std::uint32_t row, std::uint32_t column) const {
    const std::size_t index = lower_bound(row);
    if (index == rows_.size() || rows_[index].number != row) return nullptr;
    const std::vector<Cell>& cells = rows_[index].cells;
    const auto it = std::lower_bound(cells.begin(), cells.end(), column,
                                     [](const Cell& c, std::uint32_t n) { return c.column < n; });
    return it != cells.end() && it->column == column ? &*it : nullptr;
}

const CellExtra* SheetData::extra_of(const Cell& cell) const {
    return cell.extra == NO_EXTRA ? nullptr : &extras_[cell.extra];
}

Row& SheetData::row_for_write(std::uint32_t row) {
    const std::size_t index = lower_bound(row);
    if (index < rows_.size() && rows_[index].number == row) return rows_[index];
    Row fresh;
    fresh.number = row;
    return *rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(index), std::move(fresh));
}

bool SheetData::set_value(std::uint32_t row, std::uint32_t column, corvenna::CellValue value) {
    Row& target = row_for_write(row);
    // Spans are an optional hint of the row's first and last cell; a stale one misleads readers.
    if (const auto spans = target.attributes.find(" spans=\""); spans != std::string::npos) {
        const auto end = target.attributes.find('"', spans + 8);
        target.attributes.erase(spans,
                                end == std::string::npos ? std::string::npos : end + 1 - spans);
    }
    auto it = std::lower_bound(target.cells.begin(), target.cells.end(), column,
                               [](const Cell& c, std::uint32_t n) { return c.column < n; });
    if (it == target.cells.end() || it->column != column) {
        if (corvenna::is_empty(value)) return false;
        it = target.cells.emplace(it);
        it->column = column;
    }
    const bool had_formula = it->kind == CellKind::formula;
    const bool had_value = holds_value(it->value);
    if (it->extra != NO_EXTRA) {
        // The formula goes with the old value; anything after the value stays with the cell.
        CellExtra& extra = extras_[it->extra];
        extra.formula_xml.clear();
        extra.formula_text.clear();
        extra.cached = {};
        extra.cached_error = false;
        if (extra.tail_xml.empty()) it->extra = NO_EXTRA;
    }
    it->kind = CellKind::plain;
    it->value = std::move(value);
    const bool has_value = holds_value(it->value);
    if (corvenna::is_empty(it->value) && it->attributes.empty() && it->extra == NO_EXTRA)
        target.cells.erase(it);

    if (extent_) {
        if (has_value) {
            extent_->last_row = std::max(extent_->last_row, row);
            extent_->last_column = std::max(extent_->last_column, column);
        } else if (had_value && (row == extent_->last_row || column == extent_->last_column)) {
            extent_.reset();  // the edge may have moved in; recomputed when asked
        }
    }
    return had_formula;
}

void SheetData::shift_rows_down(std::uint32_t first, std::uint32_t count) {
    for (std::size_t i = lower_bound(first); i < rows_.size(); ++i) rows_[i].number += count;
    extent_.reset();
}

void SheetData::drop_rows_without_values(std::uint32_t first, std::uint32_t last) {
    const auto begin = rows_.begin() + static_cast<std::ptrdiff_t>(lower_bound(first));
    const auto end =
        std::find_if(begin, rows_.end(), [&](const Row& r) { return r.number > last; });
    rows_.erase(std::remove_if(begin, end,
                               [](const Row& r) {
                                   return std::none_of(
                                       r.cells.begin(), r.cells.end(),
                                       [](const Cell& c) { return holds_value(c.value); });
                               }),
                end);
}

Extent SheetData::extent() const {
    if (!extent_) {
        Extent extent;
        for (const Row& row : rows_) {
            for (auto it = row.cells.rbegin(); it != row.cells.rend(); ++it) {
                if (!holds_value(it->value)) continue;
                extent.last_row = row.number;
                extent.last_column = std::max(extent.last_column, it->column);
                break;
            }
        }
        extent_ = extent;
    }
    return *extent_;
}

void SheetData::write_rows(std::size_t first, std::size_t last, std::string& out,
                           SharedStringNumbering* numbering) const {
    for (std::size_t i = first; i < last; ++i) {
        const Row& row = rows_[i];
        if (row.cells.empty() && row.attributes.empty() && row.tail_xml.empty()) continue;
        const std::size_t row_start = out.size();
        out += "<row r=\"";
        append_integer(out, row.number);
        out += '"';
        out += row.attributes;
        if (row.cells.empty() && row.tail_xml.empty()) {
            out += "/>";
            continue;
        }
        out += '>';
        const std::size_t content_start = out.size();
        for (const Cell& cell : row.cells) {
            const CellExtra* extra = extra_of(cell);
            const std::string_view tail = extra ? std::string_view(extra->tail_xml) : "";
            switch (cell.kind) {
                case CellKind::formula:
                    append_formula_cell(out, row.number, cell.column, cell.attributes,
                                        extra->formula_xml, extra->cached, extra->cached_error,
                                        tail);
                    break;
                case CellKind::error:
                    append_typed_text_cell(out, row.number, cell.column, "e",
                                           std::get<std::string>(cell.value), cell.attributes,
                                           tail);
                    break;
                case CellKind::date:
                    append_typed_text_cell(out, row.number, cell.column, "d",
                                           std::get<std::string>(cell.value), cell.attributes,
                                           tail);
                    break;
                case CellKind::plain:
                    append_value_cell(out, row.number, cell.column, cell.value, cell.attributes,
                                      numbering, tail);
                    break;
            }
        }
        out += row.tail_xml;
        if (out.size() == content_start) {
            // No cell wrote anything (empty cells without a style): the row is written as one
            // read without them would be, so that a second save writes the same.
            if (row.attributes.empty()) {
                out.resize(row_start);
            } else {
                out.back() = '/';
                out += '>';
            }
            continue;
        }
        out += "</row>";
    }
}

}  // namespace xlsx::detail
