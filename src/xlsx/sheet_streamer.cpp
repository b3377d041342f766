#include "xlsx/sheet_streamer.h"

#include <expat.h>

#include <charconv>
#include <new>

#include "xlsx/cell_ref.h"
#include "xlsx/errors.h"
#include "xlsx/xml_local_name.h"

namespace xlsx::detail {

namespace {

bool is_blank_char(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_blank_char(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank_char(text.back())) text.remove_suffix(1);
    return text;
}

// Whether an attribute's name is the single letter `letter` ("r", "t"): tested without
// measuring the name, as this runs for every attribute of every cell.
bool is_attribute(const XML_Char* name, char letter) {
    return name[0] == letter && name[1] == '\0';
}

// A row number in 1..MAX_ROWS, or 0 when the text is none.
std::uint32_t parse_row_number(std::string_view text) {
    std::uint32_t row = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), row);
    if (ec != std::errc() || end != text.data() + text.size() || row > MAX_ROWS) return 0;
    return row;
}

// The cell types a `t` attribute names; "n" is the default.
enum CellType : int {
    number,
    shared,
    inline_string,
    formula_string,
    boolean,
    error,
    date
};

CellType cell_type_of(std::string_view t) {
    if (t == "s") return CellType::shared;
    if (t == "inlineStr") return CellType::inline_string;
    if (t == "str") return CellType::formula_string;
    if (t == "b") return CellType::boolean;
    if (t == "e") return CellType::error;
    if (t == "d") return CellType::date;
    return CellType::number;
}

StreamCellKind kind_of(int type) {
    switch (type) {
        case CellType::number:
            return StreamCellKind::number;
        case CellType::boolean:
            return StreamCellKind::boolean;
        case CellType::error:
            return StreamCellKind::error;
        default:
            return StreamCellKind::text;
    }
}

bool names_utf8(const char* encoding) {
    const std::string_view name(encoding);
    if (name.size() != 5) return false;
    for (std::size_t i = 0; i < 5; ++i) {
        const char c = static_cast<char>(name[i] >= 'a' && name[i] <= 'z' ? name[i] - 32 : name[i]);
        if (c != "UTF-8"[i]) return false;
    }
    return true;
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

    static void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char** attributes) {
        SheetStreamer& self = of(data);
        if (self.failure_) return;
        try {
            ++self.depth_;
            self.start(local_name(name), attributes);
        } catch (...) {
            park(self, std::current_exception());
        }
    }

    static void XMLCALL on_end(void* data, const XML_Char* name) {
        SheetStreamer& self = of(data);
        if (self.failure_) return;
        try {
            self.end(local_name(name));
            --self.depth_;
        } catch (...) {
            park(self, std::current_exception());
        }
    }

    static void XMLCALL on_text(void* data, const XML_Char* text, int length) {
        of(data).batch_.text.append(text, static_cast<std::size_t>(length));
    }

    static void XMLCALL on_declaration(void* data, const XML_Char*, const XML_Char* encoding,
                                       int) {
        if (encoding != nullptr && !names_utf8(encoding)) of(data).foreign_encoding_ = true;
    }

    static void XMLCALL on_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*,
                                   int) {
        of(data).doctype_ = true;
    }
};

SheetStreamer::SheetStreamer(std::string place, const std::vector<std::string>& shared,
                             std::function<void(RowBatch&)> hand_on)
    : place_(std::move(place)),
      shared_(shared),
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
        throw FormatError(place_ + " is not well-formed XML (line " +
                          std::to_string(XML_GetCurrentLineNumber(parser_)) + ", column " +
                          std::to_string(XML_GetCurrentColumnNumber(parser_)) +
                          "): " + XML_ErrorString(XML_GetErrorCode(parser_)));
    }
    if (last) hand_on_batch();
}

void SheetStreamer::begin_segment() {
    numbered_first_row_required_ = true;
    first_row_ = 0;
    last_row_ = 0;
}

bool SheetStreamer::at_row_boundary() const noexcept {
    return in_sheet_data_ && !in_row_ && depth_ + 1 == rows_depth_ && last_row_end_ == fed_ &&
           !foreign_encoding_ && !doctype_;
}

void SheetStreamer::fail(const std::string& problem) const {
    throw FormatError(place_ + ": " + problem);
}

void SheetStreamer::collect_text(bool on) {
    XML_SetCharacterDataHandler(parser_, on ? Handlers::on_text : nullptr);
}

void SheetStreamer::start(std::string_view name, const XML_Char** attributes) {
    if (name == "sheetData") {
        in_sheet_data_ = true;
        rows_depth_ = depth_ + 1;
    } else if (!in_sheet_data_) {
        return;
    } else if (name == "row") {
        start_row(attributes);
    } else if (name == "c") {
        start_cell(attributes);
    } else if (!in_cell_) {
        return;
    } else if (name == "v") {
        if (type_ != CellType::inline_string) {
            has_value_ = true;
            batch_.text.resize(value_offset_);  // a repeated <v> replaces the earlier one
            collect_text(true);
        }
    } else if (name == "is") {
        in_inline_ = type_ == CellType::inline_string;
        has_value_ = has_value_ || in_inline_;
    } else if (name == "rPh") {
        ++phonetic_depth_;
    } else if (name == "t") {
        if (in_inline_ && phonetic_depth_ == 0) collect_text(true);
    }
}

void SheetStreamer::end(std::string_view name) {
    if (name == "sheetData") {
        in_sheet_data_ = false;
    } else if (!in_sheet_data_) {
        return;
    } else if (name == "row") {
        end_row();
    } else if (name == "c") {
        end_cell();
    } else if (name == "v" || name == "t") {
        collect_text(false);
    } else if (name == "is") {
        in_inline_ = false;
    } else if (name == "rPh") {
        --phonetic_depth_;
    }
}

void SheetStreamer::start_row(const XML_Char** attributes) {
    if (in_row_) fail("a row opens inside row " + std::to_string(row_));
    in_row_ = true;
    next_column_ = 1;
    row_text_start_ = batch_.text.size();
    row_first_cell_ = batch_.cells.size();
    row_known_ = false;
    for (const XML_Char** a = attributes; *a != nullptr; a += 2) {
        if (!is_attribute(a[0], 'r')) continue;
        const std::uint32_t row = parse_row_number(trimmed(a[1]));
        if (row == 0) {
            fail("row number \"" + std::string(a[1]) + "\" is not a row of a sheet (1 to " +
                 std::to_string(MAX_ROWS) + ")");
        }
        set_row(row);
    }
    if (!row_known_) {
        // A segment knows nothing of the rows before it, so its first row cannot follow them.
        if (numbered_first_row_required_) fail("a segment opens with a row without its number");
        // Without its own number a row follows the previous one, unless its first cell's
        // reference says otherwise.
        if (last_row_ == MAX_ROWS)
            fail("the sheet has more than " + std::to_string(MAX_ROWS) + " rows");
        row_ = last_row_ + 1;
    }
    numbered_first_row_required_ = false;
}

void SheetStreamer::set_row(std::uint32_t row) {
    if (row <= last_row_) {
        fail("row " + std::to_string(row) + " follows row " + std::to_string(last_row_) +
             " (rows out of order or repeated)");
    }
    if (first_row_ == 0) first_row_ = row;
    row_ = row;
    row_known_ = true;
}

void SheetStreamer::start_cell(const XML_Char** attributes) {
    if (!in_row_) fail("a cell stands outside any row");
    type_ = CellType::number;
    std::uint32_t column = next_column_;
    const char* reference = nullptr;
    for (const XML_Char** a = attributes; *a != nullptr; a += 2) {
        if (is_attribute(a[0], 'r')) {
            reference = a[1];
        } else if (is_attribute(a[0], 't')) {
            type_ = cell_type_of(a[1]);
        }
    }
    if (reference != nullptr) {
        const auto position = parse_cell_reference(reference);
        if (!position) fail("cell reference \"" + std::string(reference) + "\" is not valid");
        if (!row_known_) set_row(position->row);
        if (position->row != row_) {
            fail("cell " + std::string(reference) + " stands in row " + std::to_string(row_));
        }
        if (position->column < next_column_) {
            fail("cell " + std::string(reference) +
                 " comes after a cell right of it (cells out of order or repeated)");
        }
        column = position->column;
    } else if (column > MAX_COLUMNS) {
        fail("row " + std::to_string(row_) + " has more than " + std::to_string(MAX_COLUMNS) +
             " cells");
    }
    row_known_ = true;
    next_column_ = column + 1;
    column_ = column;
    in_cell_ = true;
    has_value_ = false;
    in_inline_ = false;
    phonetic_depth_ = 0;
    value_offset_ = batch_.text.size();
}

void SheetStreamer::end_cell() {
    in_cell_ = false;
    collect_text(false);
    if (!has_value_) return;
    std::string& text = batch_.text;
    BatchCell cell{column_, kind_of(type_), nullptr, value_offset_, text.size() - value_offset_};
    const std::string_view stored(text.data() + cell.offset, cell.length);
    if (type_ == CellType::shared) {
        const std::string_view index_text = trimmed(stored);
        std::size_t index = 0;
        bool valid = !index_text.empty() && index_text.size() <= 10;
        for (const char c : index_text) {
            valid = valid && c >= '0' && c <= '9';
            index = index * 10 + static_cast<std::size_t>(c - '0');
        }
        if (!valid || index >= shared_.size()) {
            fail("cell " + cell_reference(row_, column_) + " refers to shared string \"" +
                 std::string(index_text) + "\", but the workbook holds " +
                 std::to_string(shared_.size()));
        }
        cell.shared = &shared_[index];
        text.resize(value_offset_);
    } else if (cell.kind != StreamCellKind::text) {
        // Numbers, booleans and error codes are read without the blanks around them.
        const std::string_view value = trimmed(stored);
        if (value.empty()) {
            text.resize(value_offset_);
            return;
        }
        cell.offset = static_cast<std::size_t>(value.data() - text.data());
        cell.length = value.size();
    }
    batch_.cells.push_back(cell);
}

void SheetStreamer::end_row() {
    in_row_ = false;
    last_row_ = row_;
    last_row_end_ = depth_ == rows_depth_ ? static_cast<std::uint64_t>(
                                                XML_GetCurrentByteIndex(parser_) +
                                                XML_GetCurrentByteCount(parser_))
                                          : 0;
    const std::size_t cells = batch_.cells.size() - row_first_cell_;
    if (cells == 0) {
        batch_.text.resize(row_text_start_);
        return;
    }
    batch_.rows.push_back(BatchRow{row_, row_first_cell_, cells});
    if (batch_.full()) hand_on_batch();
}

void SheetStreamer::hand_on_batch() {
    if (!hand_on_ || batch_.rows.empty()) return;
    hand_on_(batch_);
}

}  // namespace xlsx::detail
