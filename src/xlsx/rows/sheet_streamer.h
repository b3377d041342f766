// The rows of a worksheet part as expat's events make them: the state machine that both ways of
// reading a sheet share (one parser over the whole part, or two on segments of it).
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "xlsx/rows/row_reader.h"
#include "xlsx/rows/sheet_cursor.h"
#include "xlsx/xml/expat_parser.h"

namespace xlsx::detail {

/// A cell of a batch, its text held either in the batch's text buffer or in the shared strings,
/// so that no cell allocates.
struct BatchCell {
    std::uint32_t column = 0;
    ValueKind kind = ValueKind::text;
    /// A cell without a value that stands out of order: it takes the place of an earlier cell
    /// of its reference and goes itself when its row is put in order.
    bool no_value = false;
    bool has_number = false;  ///< `number` holds the value of a number cell's text
    /// null: the text is text[offset, offset + length) of its batch
    const std::string* shared = nullptr;
    std::size_t offset = 0;
    std::size_t length = 0;
    double number = 0;
};

struct BatchRow {
    std::uint32_t number;
    std::size_t first_cell;
    std::size_t cell_count;
};

/// Rows parsed and handed on together.
struct RowBatch {
    std::string text;  ///< the texts of the batch's cells, back to back
    std::vector<BatchCell> cells;
    std::vector<BatchRow> rows;

    // Small enough that the few batches in flight stay in the cache and are soon used again.
    bool full() const noexcept { return rows.size() >= 1024 || text.size() >= (1u << 18); }
    void clear() {
        text.clear();
        cells.clear();
        rows.clear();
    }
};

/// Runs `on_row` on every row of `batch` in order; `cells` is scratch space.
void deliver(const RowBatch& batch, const RowCallback& on_row, std::vector<StreamCell>& cells);

/// Parses the XML of a worksheet part fed to it in pieces and collects its rows, as SheetCursor
/// places and decodes them (cells of a row put in column order). Failures (malformed XML, a part
/// that is no worksheet, a bad reference, rows out of order) are thrown by feed() as FormatError
/// naming `place`, after the rows before them have been collected.
class SheetStreamer {
public:
    /// `hand_on` takes the batch when it is full and at the end, and leaves it empty for the rows
    /// that follow; without one, rows collect in batch() until the caller takes them.
    SheetStreamer(std::string place, const std::vector<std::string>& shared,
                  std::function<void(RowBatch&)> hand_on = {});
    ~SheetStreamer();
    SheetStreamer(const SheetStreamer&) = delete;
    SheetStreamer& operator=(const SheetStreamer&) = delete;

    /// Parses the next piece of the part; `last` ends the document.
    void feed(std::string_view piece, bool last);

    RowBatch& batch() noexcept { return batch_; }

    /// Hands the rows collected so far on, as at the end: for a failure outside the parser
    /// (a damaged part), which the rows before it must reach the callback before.
    void hand_on_collected_rows() { hand_on_batch(); }

    /// The rows that follow are a segment of their own: they are numbered without regard to the
    /// rows before, and the first of them must carry its number (else feed() fails).
    void begin_segment();
    /// The namespace prefixes declared around the rows fed so far, and the same handed to a
    /// parser of a later segment before its first piece (see SheetCursor).
    const SheetCursor::Prefixes& prefixes() const noexcept { return cursor_.prefixes(); }
    void declare_outer_prefixes(SheetCursor::Prefixes prefixes) {
        cursor_.declare_outer_prefixes(std::move(prefixes));
    }
    /// The ids that the sheet's `<tableParts>` names, once the last piece is fed.
    const std::vector<std::string>& table_part_ids() const noexcept {
        return cursor_.table_part_ids();
    }
    /// The number of the segment's first row (0: none yet) and of its last one.
    std::uint32_t first_row() const noexcept { return cursor_.first_row(); }
    std::uint32_t last_row() const noexcept { return cursor_.last_row(); }

    /// Whether everything fed so far ends with the end tag of a row of sheetData: a place where
    /// another parser, knowing nothing of what came before, can read on as this one would.
    bool at_row_boundary() const noexcept;

private:
    struct Handlers;
    friend struct Handlers;

    void parse(std::string_view bite, bool last);
    void collect_text(bool on);
    void start(const char* name, const char** attributes);
    void end();
    void start_row(const char** attributes);
    void start_cell(const char** attributes);
    void end_cell();
    /// A cell of `value` at the end of the batch, at the place of the cell's text.
    BatchCell& new_cell(const StoredValue& value);
    void end_row();
    void put_cells_in_order();
    void hand_on_batch();

    SheetCursor cursor_;
    std::function<void(RowBatch&)> hand_on_;
    ExpatParser expat_;
    PieceFeeder feeder_;

    bool has_value_ = false;   ///< a `<v>` or, in an inline string, an `<is>` was met
    bool has_inline_ = false;  ///< an inline string's `<is>` was met
    bool in_inline_ = false;   ///< inside that `<is>`
    CellType type_ = CellType::number;
    std::size_t value_offset_ = 0;
    std::size_t row_text_start_ = 0;
    std::size_t row_first_cell_ = 0;
    std::size_t text_depth_ = 0;  ///< the depth of the element whose text is collected

    // Where the parser stands, for segments.
    std::uint64_t fed_ = 0;
    std::uint64_t last_row_end_ = 0;

    RowBatch batch_;
};

}  // namespace xlsx::detail
