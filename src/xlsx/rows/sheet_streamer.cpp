#include "xlsx/rows/sheet_streamer.h"

#include <expat.h>

#include <algorithm>
#include <new>

#include "xlsx/errors.h"

namespace xlsx::detail {

namespace {

// Whether an attribute's name is the single letter `letter` ("r", "t"): tested without
// measuring the name, as this runs for every attribute of every cell.
bool is_attribute(const XML_Char* name, char letter) {
    return name[0] == letter && name[1] == '\0';
}

StreamCellKind kind_of(ValueKind kind) {
    switch (kind) {
        case ValueKind::number:
            return StreamCellKind::number;
        case ValueKind::boolean:
            return StreamCellKind::boolean;
        case ValueKind::error:
            return StreamCellKind::error;
        default:
            return StreamCellKind::text;
    }
}

}  // namespace

void deliver(const RowBatch& batch, const RowCallback& on_row, std::vector<StreamCell>& cells) {
    for (const BatchRow& row : batch.rows) {
        cells.clear();
        for (std::size_t i = row.first_cell; i < row.first_cell + row.cell_count; ++i) {
            const BatchCell& c = batch.cells[i];
            const std::string_view text =
                c.shared != nullptr ? std::string_view(*c.shared)
                                    : std::string_view(batch.text.data() + c.offset, c.length);
            cells.push_back(StreamCell{c.column, c.kind, text, c.shared != nullptr});
        }
        on_row(row.number, cells);
    }
}

// expat's callbacks. A failure inside them is parked and rethrown once XML_Parse returns:
// exceptions must not unwind through C frames.
struct SheetStreamer::Handlers {
    static SheetStreamer& of(void* data) { return *static_cast<SheetStreamer*>(data); }

    static void park(SheetStreamer& self, std::exception_ptr failure) {
        self.failure_ = std::move(failure);
        XML_StopParser(self.parser_, XML_FALSE);
    }

    // Runs a handler's work, parking what it throws.
    template <typename F>
    static void guarded(void* data, F&& action) {
        SheetStreamer& self = of(data);
        if (self.failure_) return;
        try {
            action(self);
        } catch (...) {
            park(self, std::current_exception());
        }
    }

    static void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char** attributes) {
        guarded(data, [&](SheetStreamer& self) { self.start(name, attributes); });
    }

    static void XMLCALL on_end(void* data, const XML_Char*) {
        guarded(data, [](SheetStreamer& self) { self.end(); });
    }

    // A value's text is its own character data, not that of elements inside it.
    static void XMLCALL on_text(void* data, const XML_Char* text, int length) {
        SheetStreamer& self = of(data);
        if (self.cursor_.depth() == self.text_depth_)
            self.batch_.text.append(text, static_cast<std::size_t>(length));
    }

    static void XMLCALL on_declaration(void* data, const XML_Char*, const XML_Char* encoding, int) {
        guarded(data, [&](SheetStreamer& self) { self.cursor_.declared_encoding(encoding); });
    }

    static void XMLCALL on_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*,
                                   int) {
        guarded(data, [](SheetStreamer& self) {
            self.cursor_.document_type(
                static_cast<std::uint64_t>(XML_GetCurrentByteIndex(self.parser_)));
        });
    }
};

SheetStreamer::SheetStreamer(std::string place, const std::vector<std::string>& shared,
                             std::function<void(RowBatch&)> hand_on)
    : cursor_(std::move(place), shared),
      hand_on_(std::move(hand_on)),
      parser_(XML_ParserCreate(nullptr)) {
    if (parser_ == nullptr) throw std::bad_alloc();
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, Handlers::on_start, Handlers::on_end);
    XML_SetXmlDeclHandler(parser_, Handlers::on_declaration);
    XML_SetStartDoctypeDeclHandler(parser_, Handlers::on_doctype);
}

SheetStreamer::~SheetStreamer() { XML_ParserFree(parser_); }

void SheetStreamer::feed(std::string_view piece, bool last) {
    // expat gets pieces that end right after a '>' (see piece_end_after_tag), whatever the
    // caller's pieces are: what follows the last '>' waits for the next piece.
    if (!held_.empty()) {
        const std::size_t tag_end = last ? piece.size() : piece.find('>');
        if (tag_end == std::string_view::npos) return hold(piece);
        const std::size_t through = last ? piece.size() : tag_end + 1;
        held_.append(piece.substr(0, through));
        piece.remove_prefix(through);
        parse_in_bites(held_, last && piece.empty());
        held_.clear();
        if (piece.empty()) return;
    }
    const std::size_t through = last ? piece.size() : piece_end_after_tag(piece);
    if (through > 0 || last) parse_in_bites(piece.substr(0, through), last);
    hold(piece.substr(through));
}

void SheetStreamer::hold(std::string_view rest) {
    held_.append(rest);
    if (held_.size() > PIECE_STRETCH_MAX) {
        parse_in_bites(held_, false);
        held_.clear();
    }
}

void SheetStreamer::parse_in_bites(std::string_view piece, bool last) {
    // expat copies what it is given into a buffer of its own before parsing it: in small bites
    // that buffer stays small and in cache, where a megabyte at once would be fresh memory.
    do {
        const std::string_view bite = piece.substr(0, BITE_BYTES);
        piece.remove_prefix(bite.size());
        parse(bite, last && piece.empty());
    } while (!piece.empty());
}

void SheetStreamer::parse(std::string_view bite, bool last) {
    fed_ += bite.size();
    const XML_Status status = XML_Parse(parser_, bite.data(), static_cast<int>(bite.size()), last);
    if (failure_ || status != XML_STATUS_OK) {
        hand_on_batch();  // the rows before the failure reach the callback before it
        if (failure_) std::rethrow_exception(failure_);
        // Without a position (a part that ends before its root element) the fault lies at the end.
        const XML_Index at = XML_GetCurrentByteIndex(parser_);
        cursor_.fail_xml(at < 0 ? fed_ : static_cast<std::uint64_t>(at),
                         XML_ErrorString(XML_GetErrorCode(parser_)));
    }
    if (last) {
        hand_on_batch();
        cursor_.end_document();
    }
}

void SheetStreamer::begin_segment() { cursor_.begin_segment(); }

bool SheetStreamer::at_row_boundary() const noexcept {
    return cursor_.place() == SheetPlace::sheet_data && !cursor_.in_row() && held_.empty() &&
           last_row_end_ == fed_;
}

void SheetStreamer::collect_text(bool on) {
    text_depth_ = on ? cursor_.depth() : 0;
    XML_SetCharacterDataHandler(parser_, on ? Handlers::on_text : nullptr);
}

void SheetStreamer::start(const char* name, const XML_Char** attributes) {
    switch (cursor_.open_element(name, attributes,
                                 static_cast<std::uint64_t>(XML_GetCurrentByteIndex(parser_)))) {
        case SheetPlace::row:
            return start_row(attributes);
        case SheetPlace::cell:
            return start_cell(attributes);
        case SheetPlace::value:
            // An inline string's text is its `<is>`; a `<v>` stands in for it only without one.
            if (!has_inline_) {
                has_value_ = true;
                batch_.text.resize(value_offset_);  // a repeated <v> replaces the earlier one
                collect_text(true);
            }
            return;
        case SheetPlace::inline_text:
            if (type_ == CellType::inline_string) {
                has_value_ = has_inline_ = in_inline_ = true;
                batch_.text.resize(value_offset_);  // and so does a repeated <is>
            }
            return;
        case SheetPlace::text:
            if (in_inline_) collect_text(true);
            return;
        default:
            return;
    }
}

void SheetStreamer::end() {
    const SheetPlace place = cursor_.place();
    if (place == SheetPlace::value || place == SheetPlace::text) collect_text(false);
    cursor_.close_element();
    switch (place) {
        case SheetPlace::row:
            return end_row();
        case SheetPlace::cell:
            return end_cell();
        case SheetPlace::inline_text:
            in_inline_ = false;
            return;
        default:
            return;
    }
}

void SheetStreamer::start_row(const XML_Char** attributes) {
    const char* number = nullptr;
    for (const XML_Char** a = attributes; *a != nullptr; a += 2) {
        if (is_attribute(a[0], 'r')) number = a[1];
    }
    cursor_.open_row(number);
    row_text_start_ = batch_.text.size();
    row_first_cell_ = batch_.cells.size();
}

void SheetStreamer::start_cell(const XML_Char** attributes) {
    const char* reference = nullptr;
    const char* type = nullptr;
    for (const XML_Char** a = attributes; *a != nullptr; a += 2) {
        if (is_attribute(a[0], 'r')) {
            reference = a[1];
        } else if (is_attribute(a[0], 't')) {
            type = a[1];
        }
    }
    cursor_.open_cell(reference);
    type_ = cursor_.type_of(type);
    has_value_ = false;
    has_inline_ = false;
    in_inline_ = false;
    value_offset_ = batch_.text.size();
}

void SheetStreamer::end_cell() {
    std::string& text = batch_.text;
    const StoredValue value =
        has_value_ ? cursor_.decode(type_, std::string_view(text).substr(value_offset_))
                   : StoredValue{};
    BatchCell cell{cursor_.column(), kind_of(value.kind), nullptr, value_offset_, 0};
    if (value.kind == ValueKind::none) {
        text.resize(value_offset_);
        // Of cells with one reference the later one counts, also when it holds nothing, as the
        // workbook loader reads them.
        if (cursor_.cells_out_of_order()) {
            cell.no_value = true;
            batch_.cells.push_back(cell);
        }
        return;
    }
    if (value.shared != nullptr) {
        cell.shared = value.shared;
        text.resize(value_offset_);
    } else if (value.kind == ValueKind::boolean) {
        text.resize(value_offset_);
        text += value.text;
        cell.length = value.text.size();
    } else {
        // The value lies in the text collected for the cell, without the blanks around it.
        cell.offset = static_cast<std::size_t>(value.text.data() - text.data());
        cell.length = value.text.size();
    }
    batch_.cells.push_back(cell);
}

void SheetStreamer::end_row() {
    cursor_.close_row();
    last_row_end_ = static_cast<std::uint64_t>(XML_GetCurrentByteIndex(parser_) +
                                               XML_GetCurrentByteCount(parser_));
    if (cursor_.cells_out_of_order()) put_cells_in_order();
    if (batch_.cells.size() == row_first_cell_) {
        batch_.text.resize(row_text_start_);
        return;
    }
    batch_.rows.push_back(
        BatchRow{cursor_.row(), row_first_cell_, batch_.cells.size() - row_first_cell_});
    if (batch_.full()) hand_on_batch();
}

void SheetStreamer::put_cells_in_order() {
    const auto first = batch_.cells.begin() + static_cast<std::ptrdiff_t>(row_first_cell_);
    std::stable_sort(first, batch_.cells.end(),
                     [](const BatchCell& a, const BatchCell& b) { return a.column < b.column; });
    // Of cells with one reference the later one stays, unless it holds no value; the text of
    // the others is left unused.
    auto kept = first;
    for (auto cell = first; cell != batch_.cells.end(); ++cell) {
        const auto next = cell + 1;
        if ((next != batch_.cells.end() && next->column == cell->column) || cell->no_value)
            continue;
        *kept++ = *cell;
    }
    batch_.cells.erase(kept, batch_.cells.end());
}

void SheetStreamer::hand_on_batch() {
    if (!hand_on_ || batch_.rows.empty()) return;
    hand_on_(batch_);
}

}  // namespace xlsx::detail
