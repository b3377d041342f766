
#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <new>

#include "common/text.h"
#include "xlsx/errors.h"
#include "xlsx/parts/shared_strings.h"
#include "xlsx/rows/cell_ref.h"
#include "xlsx/rows/cell_xml.h"
#include "xlsx/rows/cells_in_order.h"
#include "xlsx/rows/sheet_cursor.h"
#include "xlsx/rows/sheet_data.h"
#include "xlsx/xml/expat_parser.h"
#include "xlsx/xml/xml_dom.h"
#include "xlsx/xml/xml_escape.h"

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
    std::string inline_runs;  ///< `<is>`'s content, where it holds more than its one `<t>`
    bool has_formula = false;
    std::string formula_xml;
    std::string formula_text;
    std::string tail_xml;
};

// Whether a number's text is what the cell writer makes of its value, so that the cell goes back
// the same without keeping its text.
bool written_as_read(const corvenna::CellValue& number, std::string_view text) {
    thread_local std::string written;
    written.clear();
    if (const auto* integer = std::get_if<std::int64_t>(&number)) {
        append_integer(written, *integer);
    } else if (const auto* real = std::get_if<double>(&number)) {
        // A number beyond a double's range is written as an empty cell, whatever its text.
        if (!std::isfinite(*real)) return true;
        append_real(written, *real);
    }
    return written == text;
}

// The value a cell stores, from its type and its `<v>` (or, for an inline string, `<is>`)
// content, as the cursor decodes it; a shared string's index goes to `shared_index`.
corvenna::CellValue cell_value(const SheetCursor& cursor, const CellSource& src,
                               std::size_t shared_count, ValueKind& kind,
                               std::size_t& shared_index) {
    kind = ValueKind::none;
    const bool inline_text = src.type == CellType::inline_string && src.has_inline;
    if (!inline_text && !src.has_value) return {};
    if (src.type == CellType::shared_string) {
        // Some writers leave an empty `<v/>` in a cell that holds nothing.
        if (corvenna::trim_if(src.value_text, corvenna::is_xml_blank).empty()) return {};
        shared_index = cursor.shared_index(src.value_text, shared_count);
        kind = ValueKind::text;
        return {};
    }
    const StoredValue value =
        cursor.decode(src.type, inline_text ? src.inline_text : src.value_text);
    kind = value.kind;
    switch (value.kind) {
        case ValueKind::none:
            return {};
        case ValueKind::number:
            return number_value(value.text);
        case ValueKind::boolean:
            return value.text == "1";
        default:
            break;
    }
    return std::string(value.text);
}

// The start tag without its closing '>': whether the element is empty decides between ">" and "/>".
void append_open_start_tag(std::string& out, const char* name, const char** attributes) {
    out += '<';
    out += name;
    for (const char** a = attributes; *a != nullptr; a += 2) {
        out += ' ';
        out += a[0];
        out += "=\"";
        append_xml_escaped(out, a[1]);
        out += '"';
    }
}

// Reads a worksheet part with expat, its rows straight into rows and cells: no document tree of
// a sheet with hundreds of thousands of cells is ever built. Elements inside sheetData that the
// store has no field for (extension lists) are kept as raw XML.
class SheetDataParser {
public:
    SheetDataParser(TextItems& texts, std::size_t shared_count, const std::string& context)
        : cursor_(context, NO_SHARED_STRINGS), texts_(texts), shared_count_(shared_count) {}

    std::vector<Row> rows;
    std::vector<CellExtra> extras;
    std::vector<std::string> number_texts;
    bool repaired = false;  ///< cells stood out of order or twice
    /// Where sheetData's content stands, and whether a cell referred to the shared strings. Such
    /// a cell is rewritten even when it holds nothing: the saved package has no table for it to
    /// refer to.
    SheetDataSpan span;

    void parse(const PartPieces& pieces) {
        expat_.set_user_data(this);
        expat_.on_elements(&SheetDataParser::on_start, &SheetDataParser::on_end);
        expat_.on_text(&SheetDataParser::on_text);
        expat_.on_declaration(&SheetDataParser::on_declaration);
        expat_.on_document_type(&SheetDataParser::on_doctype);
        // Fed as the row reader feeds it: in bites that end right after a '>'.
        std::uint64_t fed = 0;
        PieceFeeder feeder(
            [&](std::string_view bite, bool last) {
                const std::uint64_t at = fed;
                fed += bite.size();
                // Without a position (a part that ends before its root element) the fault lies at
                // the end.
                if (!expat_.parse(bite, last))
                    cursor_.fail_xml(expat_.byte_index(fed), expat_.error_text());
                keep_outside_rows(bite, at);
            },
            &expat_);
        pieces([&](std::string_view piece) { feeder.feed(piece, false); });
        feeder.feed({}, true);
        cursor_.end_document();
        span.table_part_ids = cursor_.table_part_ids();
    }

private:
    static void on_start(void* self, const char* name, const char** attributes) {
        static_cast<SheetDataParser*>(self)->guarded(
            [&](SheetDataParser& p) { p.start(name, attributes); });
    }
    static void on_end(void* self, const char* name) {
        static_cast<SheetDataParser*>(self)->guarded([&](SheetDataParser& p) { p.end(name); });
    }
    static void on_text(void* self, const char* text, int length) {
        static_cast<SheetDataParser*>(self)->guarded([&](SheetDataParser& p) {
            p.text(std::string_view(text, static_cast<std::size_t>(length)));
        });
    }
    static void on_declaration(void* self, const char*, const char* encoding, int) {
        static_cast<SheetDataParser*>(self)->guarded(
            [&](SheetDataParser& p) { p.cursor_.declared_encoding(encoding); });
    }
    static void on_doctype(void* self, const char*, const char*, const char*, int) {
        static_cast<SheetDataParser*>(self)->guarded(
            [&](SheetDataParser& p) { p.cursor_.document_type(p.expat_.byte_index(0)); });
    }

    template <typename F>
    void guarded(F&& action) {
        expat_.guard([&] { action(*this); });
    }

    void capture_raw(std::string& target, const char* name, const char** attributes) {
        raw_ = &target;
        raw_depth_ = cursor_.depth();
        append_open_start_tag(target, name, attributes);
        raw_tag_open_ = true;
    }

    void close_raw_start_tag() {
        if (raw_tag_open_) *raw_ += '>';
        raw_tag_open_ = false;
    }

    void start(const char* name, const char** attributes) {
        const SheetPlace parent = cursor_.place();
        const SheetPlace place = cursor_.open_element(name, attributes, expat_);
        if (in_inline_) inline_content_.start(name, attributes);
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
                span.rows_at =
                    static_cast<std::size_t>(expat_.byte_index(0) + expat_.event_bytes());
                content_begun_ = true;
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
                src_.inline_runs.clear();
                inline_content_.take();
                in_inline_ = true;
                inline_depth_ = cursor_.depth();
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

    void end(const char* name) {
        const SheetPlace place = cursor_.place();
        const std::size_t depth = cursor_.depth();
        cursor_.close_element();
        if (in_inline_ && depth == inline_depth_) {
            in_inline_ = false;
            src_.inline_runs = inline_content_.take();
        } else if (in_inline_) {
            inline_content_.end(name);
        }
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
                content_end_ = expat_.event_bytes() == 0 ? span.rows_at : expat_.byte_index(0);
                content_ended_ = true;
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
        if (in_inline_) inline_content_.text(chunk);
        if (raw_ != nullptr) {
            close_raw_start_tag();
            append_xml_escaped(*raw_, chunk);
            if (formula_text_ != nullptr && cursor_.depth() == raw_depth_)
                formula_text_->append(chunk);
        } else if (text_ != nullptr) {
            text_->append(chunk);
        }
    }

    // Keeps the bytes of a bite that lie outside sheetData's content, the bite starting at byte
    // `at` of the part: all of it before the content begins, what follows once it has ended.
    // Every tag of a bite has been reported when it is parsed, so where the content begins and
    // ends is known for every byte of it.
    void keep_outside_rows(std::string_view bite, std::uint64_t at) {
        const std::uint64_t end = at + bite.size();
        const std::uint64_t head_end = content_begun_ ? span.rows_at : end;
        if (at < head_end)
            span.outside.append(bite.substr(0, static_cast<std::size_t>(head_end - at)));
        if (content_ended_ && content_end_ < end) {
            const std::uint64_t from = std::max(at, content_end_);
            span.outside.append(bite.substr(static_cast<std::size_t>(from - at)));
        }
    }

    void start_row(const char** attributes) {
        row_ = Row();
        row_.cells.reserve(last_row_width_);  // rows of a sheet tend to be alike
        const char* number = nullptr;
        for (const char** a = attributes; *a != nullptr; a += 2) {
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
            row_.cells.erase(put_cells_in_order(row_.cells.begin(), row_.cells.end(),
                                                [](const Cell&) { return false; }),
                             row_.cells.end());
            repaired = true;
        }
        last_row_width_ = row_.cells.size();
        rows.push_back(std::move(row_));
    }

    void start_cell(const char** attributes) {
        cell_ = Cell();
        src_.value_text.clear();
        src_.inline_text.clear();
        src_.inline_runs.clear();
        src_.formula_xml.clear();
        src_.formula_text.clear();
        src_.tail_xml.clear();
        src_.has_value = src_.has_inline = src_.has_formula = false;
        const char* reference = nullptr;
        const char* type = nullptr;
        for (const char** a = attributes; *a != nullptr; a += 2) {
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
        span.holds_inline_strings =
            span.holds_inline_strings || src_.type == CellType::inline_string;
    }

    void finish_cell() {
        std::size_t shared_index = 0;
        cell_.value = cell_value(cursor_, src_, shared_count_, cell_.kind, shared_index);
        if (src_.type == CellType::shared_string && cell_.kind == ValueKind::text) {
            cell_.text = static_cast<std::uint32_t>(shared_index);
        } else if (cell_.kind == ValueKind::text && !src_.inline_runs.empty()) {
            // An inline string with runs is held as a text of its own, its runs kept.
            cell_.text = static_cast<std::uint32_t>(texts_.size());
            texts_.push_back({std::move(cell_.value), std::move(src_.inline_runs)});
            cell_.value = {};
        }
        const bool number_text_kept =
            cell_.kind == ValueKind::number && !written_as_read(cell_.value, trimmed_value());
        if (number_text_kept && !src_.has_formula) {
            cell_.text = static_cast<std::uint32_t>(number_texts.size());
            number_texts.emplace_back(trimmed_value());
        }
        if (src_.has_formula || !src_.tail_xml.empty()) {
            CellExtra extra;
            extra.tail_xml = src_.tail_xml;
            if (src_.has_formula) {
                extra.formula_xml = src_.formula_xml;
                extra.formula_text = src_.formula_text;
                const TextItem* item = cell_.text != NO_TEXT && cell_.kind == ValueKind::text
                                           ? &texts_[cell_.text]
                                           : nullptr;
                extra.cached = item != nullptr ? item->text : std::move(cell_.value);
                extra.cached_error = cell_.kind == ValueKind::error;
                if (number_text_kept) extra.cached_text = trimmed_value();
                // A formula cell's value is its formula, as a spreadsheet user writes it.
                cell_.value = "=" + extra.formula_text;
                cell_.kind = ValueKind::text;
                cell_.text = NO_TEXT;
            }
            cell_.extra = static_cast<std::uint32_t>(extras.size());
            extras.push_back(std::move(extra));
        }
        row_.cells.push_back(std::move(cell_));
    }

    // The number text of the cell, without the blanks around it, as the cursor reads it.
    std::string_view trimmed_value() const {
        return corvenna::trim_if(src_.value_text, corvenna::is_xml_blank);
    }

    static inline const std::vector<std::string> NO_SHARED_STRINGS;

    SheetCursor cursor_;
    TextItems& texts_;
    const std::size_t shared_count_;
    ExpatParser expat_;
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
    bool content_begun_ = false;  // where sheetData's content begins is span.rows_at
    bool content_ended_ = false;
    std::uint64_t content_end_ = 0;
    // An inline string's content, kept where it holds runs.
    bool in_inline_ = false;
    std::size_t inline_depth_ = 0;
    TextContent inline_content_;
};

}  // namespace

SheetDataSpan SheetData::load(const PartPieces& pieces, TextItems& texts, std::size_t shared_count,
                              const std::string& context) {
    SheetDataParser parser(texts, shared_count, context);
    parser.parse(pieces);
    rows_ = std::move(parser.rows);
    extras_ = std::move(parser.extras);
    number_texts_ = std::move(parser.number_texts);
    texts_ = &texts;
    repaired_ = parser.repaired;
    extent_.reset();
    return std::move(parser.span);
}

SheetDataSpan SheetData::load(std::string_view xml, TextItems& texts, std::size_t shared_count,
                              const std::string& context) {
    return load([&](const PieceSink& feed) { feed(xml); }, texts, shared_count, context);
}

}  // namespace xlsx::detail
