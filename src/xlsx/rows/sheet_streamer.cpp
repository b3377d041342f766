#include "xlsx/rows/sheet_streamer.h"

#include <algorithm>
#include <new>

#include "xlsx/errors.h"
#include "xlsx/rows/cells_in_order.h"

namespace xlsx::detail {

namespace {

// Whether an attribute's name is the single letter `letter` ("r", "t"): tested without
// measuring the name, as this runs for every attribute of every cell.
bool is_attribute(const char* name, char letter) { return name[0] == letter && name[1] == '\0'; }

// A streamed cell shows a date as the text it stores; no streamed cell is empty.
ValueKind streamed_kind(ValueKind kind) {
    return kind == ValueKind::date || kind == ValueKind::none ? ValueKind::text : kind;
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
            StreamCell& cell = cells.emplace_back();  // in place, as new_cell() does
            cell.column = c.column;
            cell.kind = c.kind;
            cell.text = text;
            cell.shared_string = c.shared != nullptr;
            cell.has_number = c.has_number;
            cell.number = c.number;
        }
        on_row(row.number, cells);
    }
}

// expat's callbacks, each running its work through the parser's guard.
struct SheetStreamer::Handlers {
    static SheetStreamer& of(void* data) { return *static_cast<SheetStreamer*>(data); }

    template <typename F>
    static void guarded(void* data, F&& action) {
        SheetStreamer& self = of(data);
        self.expat_.guard([&] { action(self); });
    }

    static void on_start(void* data, const char* name, const char** attributes) {
        guarded(data, [&](SheetStreamer& self) { self.start(name, attributes); });
    }

    static void on_end(void* data, const char*) {
        guarded(data, [](SheetStreamer& self) { self.end(); });
    }

    // A value's text is its own character data, not that of elements inside it.
    static void on_text(void* data, const char* text, int length) {
        SheetStreamer& self = of(data);
        if (self.cursor_.depth() == self.text_depth_)
            self.batch_.text.append(text, static_cast<std::size_t>(length));
    }

    static void on_declaration(void* data, const char*, const char* encoding, int) {
        guarded(data, [&](SheetStreamer& self) { self.cursor_.declared_encoding(encoding); });
    }

    static void on_doctype(void* data, const char*, const char*, const char*, int) {
        guarded(data,
                [](SheetStreamer& self) { self.cursor_.document_type(self.expat_.byte_index(0)); });
    }
};

SheetStreamer::SheetStreamer(std::string place, const std::vector<std::string>& shared,
                             std::function<void(RowBatch&)> hand_on)
    : cursor_(std::move(place), shared),
      hand_on_(std::move(hand_on)),
      feeder_([this](std::string_view bite, bool last) { parse(bite, last); }, &expat_) {
    expat_.set_user_data(this);
    expat_.on_elements(Handlers::on_start, Handlers::on_end);
    expat_.on_text(Handlers::on_text);
    expat_.on_declaration(Handlers::on_declaration);
    expat_.on_document_type(Handlers::on_doctype);
}

SheetStreamer::~SheetStreamer() = default;

void SheetStreamer::feed(std::string_view piece, bool last) { feeder_.feed(piece, last); }

void SheetStreamer::parse(std::string_view bite, bool last) {
    fed_ += bite.size();
    bool parsed = false;
    try {
        parsed = expat_.parse(bite, last);
    } catch (...) {
        hand_on_batch();  // the rows before the failure reach the callback before it
        throw;
    }
    if (!parsed) {
        hand_on_batch();
        // Without a position (a part that ends before its root element) the fault lies at the end.
        cursor_.fail_xml(expat_.byte_index(fed_), expat_.error_text());
    }
    if (last) {
        hand_on_batch();
        cursor_.end_document();
    }
}

void SheetStreamer::begin_segment() { cursor_.begin_segment(); }

bool SheetStreamer::at_row_boundary() const noexcept {
    return cursor_.place() == SheetPlace::sheet_data && !cursor_.in_row() && !feeder_.holding() &&
           last_row_end_ == fed_;
}

void SheetStreamer::collect_text(bool on) {
    // The handler stays set: switching it on and off at every value cost two calls into expat
    // per cell, and text outside a value (only white space in a sheet as exporters write it) is
    // left by the handler's depth test, as no element's text stands at depth 0.
    text_depth_ = on ? cursor_.depth() : 0;
}

void SheetStreamer::start(const char* name, const char** attributes) {
    switch (cursor_.open_element(name, attributes, expat_)) {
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

void SheetStreamer::start_row(const char** attributes) {
    const char* number = nullptr;
    for (const char** a = attributes; *a != nullptr; a += 2) {
        if (is_attribute(a[0], 'r')) number = a[1];
    }
    cursor_.open_row(number);
    row_text_start_ = batch_.text.size();
    row_first_cell_ = batch_.cells.size();
}

void SheetStreamer::start_cell(const char** attributes) {
    const char* reference = nullptr;
    const char* type = nullptr;
    for (const char** a = attributes; *a != nullptr; a += 2) {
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
    if (value.kind == ValueKind::none) {
        text.resize(value_offset_);
        // Of cells with one reference the later one counts, also when it holds nothing, as the
        // workbook loader reads them.
        if (cursor_.cells_out_of_order()) {
            BatchCell& cell = new_cell(value);
            cell.no_value = true;
        }
        return;
    }
    BatchCell& cell = new_cell(value);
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
}

BatchCell& SheetStreamer::new_cell(const StoredValue& value) {
    // Filled field by field in place: a cell assembled on the stack and copied in costs its
    // copy a stalled load from the narrower stores just made, for each of millions of cells.
    BatchCell& cell = batch_.cells.emplace_back();
    cell.column = cursor_.column();
    cell.kind = streamed_kind(value.kind);
    cell.has_number = value.has_number;
    cell.offset = value_offset_;
    cell.number = value.number;
    return cell;
}

void SheetStreamer::end_row() {
    cursor_.close_row();
    last_row_end_ = expat_.byte_index(0) + expat_.event_bytes();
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
    // The text of the cells that go is left unused in the batch.
    const auto first = batch_.cells.begin() + static_cast<std::ptrdiff_t>(row_first_cell_);
    batch_.cells.erase(
        detail::put_cells_in_order(first, batch_.cells.end(),
                                   [](const BatchCell& cell) { return cell.no_value; }),
        batch_.cells.end());
}

void SheetStreamer::hand_on_batch() {
    if (!hand_on_ || batch_.rows.empty()) return;
    hand_on_(batch_);
}

}  // namespace xlsx::detail
