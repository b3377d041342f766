/*
 * Reads one worksheet and hands each row that has values to a callback. read_sheet_rows finds the
 * sheet and loads the shared strings, then a second thread streams the XML through SheetStreamer
 * while the calling thread runs deliver. Filled batches travel to the caller through one queue and
 * emptied ones come back through another, so that their buffers are used again. Both threads read
 * the shared strings, which must stay unchanged until reading ends.
 */
#include "xlsx/row_reader.h"

#include <expat.h>

#include <charconv>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "common/bounded_queue.h"
#include "xlsx/cell_ref.h"
#include "xlsx/errors.h"
#include "xlsx/package_map.h"
#include "xlsx/shared_strings.h"
#include "xlsx/xml_local_name.h"
#include "xlsx/zip_archive.h"

namespace xlsx {

namespace {

std::string path_text(const std::filesystem::path& path) {
    // The elements are char8_t from C++20 on, so they are copied one by one into a plain string
    // for use in messages.
    const auto u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
}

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
    // The whole text has to be the number: "12x" stops early, "-1" and an empty text do not parse,
    // and a value beyond 32 bits reports an error. "0" passes through as 0 and so counts as no row
    // number too.
    if (ec != std::errc() || end != text.data() + text.size() || row > MAX_ROWS) return 0;
    return row;
}

// The cell types a `t` attribute names; "n" is the default.
enum class CellType : std::uint8_t {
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
    // Any type not listed above is read as a number, like "n".
    return CellType::number;
}

StreamCellKind kind_of(CellType type) {
    switch (type) {
        case CellType::number:
            return StreamCellKind::number;
        case CellType::boolean:
            return StreamCellKind::boolean;
        case CellType::error:
            return StreamCellKind::error;
        // The three sorts of string and dates go out as text, so end_cell does not trim the blanks
        // around them.
        default:
            return StreamCellKind::text;
    }
}

// Batches of rows the parser may be ahead of the callback.
constexpr std::size_t BATCHES_AHEAD = 4;

struct ParserDeleter {
    void operator()(XML_Parser parser) const noexcept { XML_ParserFree(parser); }
};

// A cell of a batch, its text held either in the batch's text buffer or in the shared strings,
// so that no cell allocates.
struct BatchCell {
    std::uint32_t column;
    StreamCellKind kind;
    const std::string* shared;  // null: the text is text[offset, offset + length) of its batch
    // An offset and not a pointer, because the text buffer may move as it grows.
    std::size_t offset;
    std::size_t length;
};

struct BatchRow {
    std::uint32_t number;
    // An index into the `cells` of the same batch, where the cells of a row lie next to each
    // other.
    std::size_t first_cell;
    std::size_t cell_count;
};

// Rows parsed and handed on together: the parser thread fills a batch while the calling thread
// runs the callback on the one before.
struct RowBatch {
    std::string text;  // the texts of the batch's cells, back to back
    std::vector<BatchCell> cells;
    std::vector<BatchRow> rows;

    // Small enough that the few batches in flight stay in the cache and are soon used again.
    bool full() const noexcept { return rows.size() >= 1024 || text.size() >= (1u << 18); }
    // Clearing the vectors keeps their capacity, so a batch that comes back can be filled with few
    // new allocations.
    void clear() {
        text.clear();
        cells.clear();
        rows.clear();
    }
};

using BatchQueue = corvenna::BoundedQueue<RowBatch>;

// Thrown inside the parser when the calling side has stopped taking rows.
struct ReadingStopped {};

// Turns the SAX events of a worksheet part into rows. Failures inside expat's callbacks are
// parked and rethrown once XML_Parse returns: exceptions must not unwind through C frames.
class SheetStreamer {
public:
    // The shared strings and both queues are held by reference and must outlive the streamer.
    SheetStreamer(std::string place, const std::vector<std::string>& shared, BatchQueue& batches,
                  BatchQueue& spare)
        : place_(std::move(place)),
          shared_(shared),
          batches_(batches),
          spare_(spare),
          parser_(XML_ParserCreate(nullptr)) {
        if (!parser_) throw std::bad_alloc();
        // Expat hands `this` back to the static handlers, so the object must stay at one address
        // while the parser lives.
        XML_SetUserData(parser_.get(), this);
        // The parser is created without namespace processing and passes names as written, prefix
        // included, which is why both handlers go through local_name. No text handler is set yet;
        // collect_text switches it on where text is wanted.
        XML_SetElementHandler(parser_.get(), on_start, on_end);
    }

    // Elements and texts may be split between chunks, as expat keeps its state from call to call.
    // An empty chunk with `last` set ends the document and lets expat report one that breaks off
    // early.
    void feed(std::string_view chunk, bool last) {
        const XML_Status status =
            XML_Parse(parser_.get(), chunk.data(), static_cast<int>(chunk.size()), last);
        // Tested before the status, because XML_StopParser makes XML_Parse return an error as
        // well, and the parked exception tells the real cause.
        if (failure_) std::rethrow_exception(failure_);
        // The final batch need not be full, so the end of the document has to hand it on.
        if (last && status == XML_STATUS_OK) hand_on_batch();
        if (status != XML_STATUS_OK) {
            throw FormatError(place_ + " is not well-formed XML (line " +
                              std::to_string(XML_GetCurrentLineNumber(parser_.get())) +
                              ", column " +
                              std::to_string(XML_GetCurrentColumnNumber(parser_.get())) +
                              "): " + XML_ErrorString(XML_GetErrorCode(parser_.get())));
        }
    }

private:
    static void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char** attributes) {
        auto* self = static_cast<SheetStreamer*>(data);
        // Expat can still make some calls after XML_StopParser, such as the end of an empty
        // element. They must not touch the state or replace the first failure.
        if (self->failure_) return;
        try {
            self->start(local_name(name), attributes);
        } catch (...) {
            self->stop(std::current_exception());
        }
    }

    static void XMLCALL on_end(void* data, const XML_Char* name) {
        auto* self = static_cast<SheetStreamer*>(data);
        if (self->failure_) return;
        try {
            self->end(local_name(name));
        } catch (...) {
            self->stop(std::current_exception());
        }
    }

    static void XMLCALL on_text(void* data, const XML_Char* text, int length) {
        auto* self = static_cast<SheetStreamer*>(data);
        // Expat may deliver one text in several pieces, none of them null-terminated, so each is
        // appended by its length.
        self->batch_.text.append(text, static_cast<std::size_t>(length));
    }

    void stop(std::exception_ptr failure) {
        failure_ = std::move(failure);
        // XML_FALSE ends parsing for good; XML_TRUE would only suspend it.
        XML_StopParser(parser_.get(), XML_FALSE);
    }

    [[noreturn]] void fail(const std::string& problem) const {
        throw FormatError(place_ + ": " + problem);
    }

    void collect_text(bool on) {
        // With the handler off, formulas and the blanks between elements do not reach the batch's
        // text.
        XML_SetCharacterDataHandler(parser_.get(), on ? on_text : nullptr);
    }

    // Flags stand in for a stack of open elements. The order of the tests matters: whatever lies
    // outside sheetData is passed over first, then whatever is neither a row nor a cell and lies
    // outside a cell.
    void start(std::string_view name, const XML_Char** attributes) {
        if (name == "sheetData") {
            in_sheet_data_ = true;
        } else if (!in_sheet_data_) {
            return;
        } else if (name == "row") {
            start_row(attributes);
        } else if (name == "c") {
            start_cell(attributes);
        } else if (!in_cell_) {
            return;
        } else if (name == "v") {
            // An inline string has its text in is and t elements, so a v in such a cell is
            // ignored.
            if (type_ != CellType::inline_string) {
                has_value_ = true;
                batch_.text.resize(value_offset_);  // a repeated <v> replaces the earlier one
                collect_text(true);
            }
        } else if (name == "is") {
            in_inline_ = type_ == CellType::inline_string;
            // Set here and not at the first t, so that an inline string without text still becomes
            // a cell with empty text.
            has_value_ = has_value_ || in_inline_;
        } else if (name == "rPh") {
            // Phonetic runs hold a reading aid and not the cell's text, so the t elements inside
            // them are skipped.
            ++phonetic_depth_;
        } else if (name == "t") {
            // Rich text has a t for each run, and their texts join up because the buffer is not
            // cut back between them.
            if (in_inline_ && phonetic_depth_ == 0) collect_text(true);
        }
    }

    void end(std::string_view name) {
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

    void start_row(const XML_Char** attributes) {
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
            // Without its own number a row follows the previous one, unless its first cell's
            // reference says otherwise.
            if (last_row_ == MAX_ROWS)
                fail("the sheet has more than " + std::to_string(MAX_ROWS) + " rows");
            // After row 4 such a row is taken as 5, but if its first cell is C9, start_cell makes
            // it row 9.
            row_ = last_row_ + 1;
        }
    }

    void set_row(std::uint32_t row) {
        // Row numbers must rise: after row 5, both 5 and 3 fail, while 8 passes and leaves a gap.
        // last_row_ starts at 0, so the first row may have any valid number.
        if (row <= last_row_) {
            fail("row " + std::to_string(row) + " follows row " + std::to_string(last_row_) +
                 " (rows out of order or repeated)");
        }
        row_ = row;
        row_known_ = true;
    }

    void start_cell(const XML_Char** attributes) {
        if (!in_row_) fail("a cell stands outside any row");
        type_ = CellType::number;
        // A cell without a reference stands right of the one before it: after column 3 it takes
        // column 4.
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
            // Only the first cell of a row can settle its number, as row_known_ is set further
            // down; later cells have to match it.
            if (!row_known_) set_row(position->row);
            if (position->row != row_) {
                fail("cell " + std::string(reference) + " stands in row " + std::to_string(row_));
            }
            // next_column_ is one past the previous cell, so gaps pass while a repeated or earlier
            // column fails.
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
        // end_cell takes everything in the buffer from here on as the cell's value.
        value_offset_ = batch_.text.size();
    }

    void end_cell() {
        in_cell_ = false;
        collect_text(false);
        // A cell without a value, such as one that only carries a style, is not handed on, but its
        // column still counts for the order of cells.
        if (!has_value_) return;
        std::string& text = batch_.text;
        BatchCell cell{column_, kind_of(type_), nullptr, value_offset_,
                       text.size() - value_offset_};
        const std::string_view stored(text.data() + cell.offset, cell.length);
        if (type_ == CellType::shared) {
            const std::string_view index_text = trimmed(stored);
            std::size_t index = 0;
            // Ten digits fit a 64-bit index. For longer or non-numeric text the sum below may wrap
            // round, but it is not used once `valid` is false.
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
            // Pointing at the shared string saves a copy for each cell that uses it. The digits of
            // the index are then cut from the buffer, which is why the error message above is
            // built first.
            cell.shared = &shared_[index];
            text.resize(value_offset_);
        } else if (cell.kind != StreamCellKind::text) {
            // Numbers, booleans and error codes are read without the blanks around them.
            const std::string_view value = trimmed(stored);
            // A value of nothing but blanks counts as no value.
            if (value.empty()) {
                text.resize(value_offset_);
                return;
            }
            // The blanks stay in the buffer and the cell points past them: " 42 " stored at offset
            // 10 gives offset 11 and length 2.
            cell.offset = static_cast<std::size_t>(value.data() - text.data());
            cell.length = value.size();
        }
        batch_.cells.push_back(cell);
    }

    void end_row() {
        in_row_ = false;
        // Set for rows without values too: the callback does not see them, but they count for the
        // order and for the numbering of rows without a number.
        last_row_ = row_;
        const std::size_t cells = batch_.cells.size() - row_first_cell_;
        if (cells == 0) {
            batch_.text.resize(row_text_start_);
            return;
        }
        batch_.rows.push_back(BatchRow{row_, row_first_cell_, cells});
        // Tested at the end of a row only, so no row is split between batches, and a long row can
        // carry a batch past its limits.
        if (batch_.full()) hand_on_batch();
    }

    void hand_on_batch() {
        if (batch_.rows.empty()) return;
        // The filled batch goes out first, then an emptied one is taken in its place. When either
        // queue answers false, the exception ends the parsing: on_end parks it like any other
        // failure, or it leaves feed directly at the end of the document.
        if (!batches_.push(std::move(batch_)) || !spare_.pop(batch_)) throw ReadingStopped();
        // A batch that comes back may still hold its old rows.
        batch_.clear();
    }

    std::string place_;
    const std::vector<std::string>& shared_;
    BatchQueue& batches_;
    BatchQueue& spare_;  // emptied batches coming back, so that their memory is used again
    std::unique_ptr<XML_ParserStruct, ParserDeleter> parser_;
    std::exception_ptr failure_;

    bool in_sheet_data_ = false;
    bool in_row_ = false;
    // Whether row_ is settled, by the row's own number or by its first cell.
    bool row_known_ = false;
    std::uint32_t row_ = 0;
    std::uint32_t last_row_ = 0;
    std::uint32_t next_column_ = 1;

    bool in_cell_ = false;
    bool has_value_ = false;
    bool in_inline_ = false;
    int phonetic_depth_ = 0;
    CellType type_ = CellType::number;
    std::uint32_t column_ = 0;
    std::size_t value_offset_ = 0;
    std::size_t row_text_start_ = 0;
    std::size_t row_first_cell_ = 0;

    RowBatch batch_;
};

// Runs the callback on every row of a batch.
void deliver(const RowBatch& batch, const RowCallback& on_row, std::vector<StreamCell>& cells) {
    for (const BatchRow& row : batch.rows) {
        // One cell list serves every row and is refilled before each call, so the callback can use
        // its contents only during that call.
        cells.clear();
        for (std::size_t i = row.first_cell; i < row.first_cell + row.cell_count; ++i) {
            const BatchCell& c = batch.cells[i];
            const std::string_view text =
                c.shared != nullptr ? std::string_view(*c.shared)
                                    : std::string_view(batch.text.data() + c.offset, c.length);
            cells.push_back(StreamCell{c.column, c.kind, text});
        }
        on_row(row.number, cells);
    }
}

}  // namespace

void read_sheet_rows(const std::filesystem::path& path, std::string_view sheet_name,
                     const RowCallback& on_row, const SizeHint& on_size) {
    const ZipReader zip(path);
    const PackageMap map = read_package_map(zip);
    const std::string file = path_text(path);
    const SheetEntry* sheet = nullptr;
    for (const SheetEntry& entry : map.sheets) {
        if (entry.name == sheet_name) sheet = &entry;
    }
    if (sheet == nullptr) {
        throw FormatError(file + ": the workbook has no sheet named '" + std::string(sheet_name) +
                          "'");
    }
    if (!sheet->is_worksheet) {
        throw FormatError(file + ": sheet '" + sheet->name +
                          "' is a chart or macro sheet, not a worksheet");
    }
    // Loaded in full before parsing starts, because the cells point into this vector. It is
    // declared out here so that it outlives the streamer and the last batch delivered.
    const std::vector<std::string> shared =
        map.shared_strings_part.empty()
            ? std::vector<std::string>()
            : parse_shared_strings(zip.read(map.shared_strings_part),
                                   file + ": " + map.shared_strings_part);
    // Called before the first row, with the size that the archive declares for the sheet's part.
    if (on_size) on_size(zip.declared_size(sheet->part));

    // Parsing runs on a thread of its own, a few batches of rows ahead of the callback, which
    // runs here. The callback sees every row that precedes a failure of the parser before the
    // failure itself, as when one thread did both.
    std::vector<StreamCell> cells;
    corvenna::produce_ahead<RowBatch>(
        BATCHES_AHEAD, [] { return RowBatch(); },
        [&](BatchQueue& batches, BatchQueue& spare) {
            // Created inside the producing function, so that the parser and the batch being filled
            // belong to that thread alone.
            SheetStreamer streamer(file + ": sheet '" + sheet->name + "' (" + sheet->part + ")",
                                   shared, batches, spare);
            zip.stream(sheet->part, [&](std::string_view chunk) { streamer.feed(chunk, false); });
            streamer.feed({}, true);
        },
        [&](const RowBatch& batch) { deliver(batch, on_row, cells); });
}

}  // namespace xlsx
