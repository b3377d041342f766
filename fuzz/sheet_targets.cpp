// The targets on one worksheet part: the workbook loader's reading of its rows and the save that
// writes them back, the streaming row reader, and the save that writes its text cells in
// shared-string form. Each reads the part's bytes as they stand, without a package around them.
#include <cmath>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <utility>

#include "harness.h"
#include "shared_strings/string_table.h"
#include "target_support.h"
#include "xlsx/errors.h"
#include "xlsx/parts/shared_strings.h"
#include "xlsx/rows/segmented_rows.h"
#include "xlsx/rows/sheet_streamer.h"
#include "xlsx/workbook_impl.h"

namespace fuzzing {

namespace {

using corvenna::CellValue;
using xlsx::ValueKind;

// The shared-string table the sheet's t="s" cells refer to: blanks, an empty text, markup
// characters and a line break, and a non-ASCII letter.
const std::vector<std::string> SHARED_STRINGS = {"LC",        " M1 ",          "",
                                                 "a & b <c>", "line\r\nbreak", "\xC3\xA9"};
const xlsx::SheetEntry SHEET{"Sections", "xl/worksheets/sheet1.xml", "rId1", true};

std::string sheet_place() {
    return std::string(INPUT_FILE) + ": sheet '" + SHEET.name + "' (" + SHEET.part + ")";
}

// The package around the sheet: the sheet's relationships lead rId1 to rId3 to table parts, so
// that the tables a sheet lists can be read.
std::unique_ptr<xlsx::WorkbookImpl> book_with(std::vector<xlsx::SharedStringItem> items) {
    auto book = std::make_unique<xlsx::WorkbookImpl>();
    book->file = std::string(INPUT_FILE);
    for (xlsx::SharedStringItem& item : items)
        book->texts.push_back({std::move(item.text), std::move(item.runs)});
    book->shared_string_count = book->texts.size();
    std::string rels =
        R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
    for (const char n : {'1', '2', '3'}) {
        rels += std::string(R"(<Relationship Id="rId)") + n + R"(" Type=")" + xlsx::REL_TYPE_TABLE +
                R"(" Target="../tables/table)" + n + R"(.xml"/>)";
        book->parts.push_back(
            {std::string("xl/tables/table") + n + ".xml",
             std::string(R"(<table xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/)"
                         R"(main" id=")") +
                 n + R"(" name="Table)" + n + R"(" displayName="Table)" + n +
                 R"(" ref="A1:B2"><autoFilter ref="A1:B2"/><tableColumns count="2">)"
                 R"(<tableColumn id="1" name="a"/><tableColumn id="2" name="b"/></tableColumns>)"
                 R"(</table>)"});
    }
    book->parts.push_back({"xl/worksheets/_rels/sheet1.xml.rels", rels + "</Relationships>"});
    return book;
}

std::unique_ptr<xlsx::WorkbookImpl> book_with_shared_strings() {
    std::vector<xlsx::SharedStringItem> items;
    for (const std::string& text : SHARED_STRINGS) items.push_back({text, {}});
    return book_with(std::move(items));
}

// The part as a save writes it, text cells numbered by `numbering` or inline without one.
std::string written_part(xlsx::WorksheetImpl& sheet, xlsx::SharedStringNumbering* numbering) {
    xlsx::SaveProgress progress;
    std::vector<std::size_t> numbered;
    const xlsx::ZipWriter::ChunkProducer next =
        sheet.producer(xlsx::detail::TextCellForm{numbering, &numbered}, progress);
    std::string part;
    std::string buffer;
    for (bool more = true; more;) {
        buffer.clear();
        more = next(buffer);
        part += buffer;
    }
    return part;
}

// ---------------------------------------------------------------------------------------------
// What the workbook loader holds of a sheet

struct StoredCell {
    std::uint32_t row = 0;
    std::uint32_t column = 0;
    CellValue value;
    ValueKind kind = ValueKind::none;
    std::string runs;  ///< of a text with runs
    bool formula = false;
    std::string attributes;
    std::string formula_xml;
    CellValue cached;
    bool cached_error = false;
    std::string tail;
    bool operator==(const StoredCell&) const = default;
};

struct StoredRow {
    std::uint32_t number = 0;
    std::string attributes;
    std::string tail;
    bool operator==(const StoredRow&) const = default;
};

struct StoredSheet {
    std::vector<StoredRow> rows;
    std::vector<StoredCell> cells;
    bool operator==(const StoredSheet&) const = default;
};

// A number that is not finite (from a text such as "1E999") is written as no value at all.
CellValue as_written(const CellValue& value) {
    const auto* real = std::get_if<double>(&value);
    return real != nullptr && !std::isfinite(*real) ? CellValue() : value;
}

// The sheet's rows and cells; `as_saved`: only what a save writes back (rows and cells that
// carry something, numbers that are finite).
StoredSheet stored(const xlsx::WorksheetImpl& sheet, bool as_saved) {
    StoredSheet out;
    for (const xlsx::detail::Row& row : sheet.data.rows()) {
        const std::size_t first_cell = out.cells.size();
        for (const xlsx::detail::Cell& cell : row.cells) {
            StoredCell c;
            c.row = row.number;
            c.column = cell.column;
            c.value = sheet.data.value_of(cell);
            c.kind = cell.kind;
            c.attributes = cell.attributes;
            if (const xlsx::detail::TextItem* item = sheet.data.text_item_of(cell))
                c.runs = item->runs;
            if (const xlsx::detail::CellExtra* extra = sheet.data.extra_of(cell)) {
                c.formula = extra->has_formula();
                c.formula_xml = extra->formula_xml;
                c.cached = extra->cached;
                c.cached_error = extra->cached_error;
                c.tail = extra->tail_xml;
            }
            if (as_saved) {
                c.value = as_written(c.value);
                c.cached = as_written(c.cached);
                if (!c.formula && corvenna::is_empty(c.value) && c.attributes.empty() &&
                    c.tail.empty()) {
                    continue;
                }
            }
            out.cells.push_back(std::move(c));
        }
        // A save leaves out a row that would hold nothing: no attributes, no markup of its own
        // and no cell that writes anything.
        if (as_saved && out.cells.size() == first_cell && row.attributes.empty() &&
            row.tail_xml.empty())
            continue;
        out.rows.push_back({row.number, row.attributes, row.tail_xml});
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// The cells as both readers show them

enum class Shown : std::uint8_t { number, text, boolean, error };
using ShownCells = std::map<std::pair<std::uint32_t, std::uint32_t>, std::pair<Shown, CellValue>>;

// The loader's cells as the row reader shows them: a formula cell by its cached result, a date
// as its text.
ShownCells shown(const StoredSheet& sheet) {
    ShownCells cells;
    for (const StoredCell& cell : sheet.cells) {
        const bool formula = cell.formula;
        const CellValue& value = formula ? cell.cached : cell.value;
        const bool error = formula ? cell.cached_error : cell.kind == ValueKind::error;
        Shown kind = Shown::text;
        if (corvenna::is_empty(value)) continue;
        if (error) {
            kind = Shown::error;
        } else if (std::holds_alternative<bool>(value)) {
            kind = Shown::boolean;
        } else if (!corvenna::is_text(value)) {
            kind = Shown::number;
        }
        cells[{cell.row, cell.column}] = {kind, value};
    }
    return cells;
}

// What the streaming reader made of a part: its cells, its rows as text (to compare two ways of
// reading), and the failure that ended it.
struct StreamReading {
    ShownCells cells;
    std::string rows;
    std::string failure;
    std::exception_ptr error;
};

StreamReading stream_reading(std::string_view xml, const xlsx::detail::SegmentTuning& tuning) {
    // Fed in pieces whose size changes with the input, so that the parser's state crosses them
    // everywhere.
    const std::size_t piece = 1 + xml.size() % 113;
    const xlsx::detail::SheetPartXml part{xml.size(),
                                          [&](const std::function<void(std::string_view)>& sink) {
                                              for (std::size_t at = 0; at < xml.size(); at += piece)
                                                  sink(xml.substr(at, piece));
                                          }};
    StreamReading reading;
    const auto on_row = [&](std::uint32_t row, std::span<const xlsx::StreamCell> cells) {
        reading.rows += std::to_string(row) + ':';
        for (const xlsx::StreamCell& cell : cells) {
            reading.rows += ' ' + std::to_string(cell.column) + '.' +
                            std::to_string(static_cast<int>(cell.kind)) + '=';
            reading.rows += cell.text;
            std::pair<Shown, CellValue>& shown_cell = reading.cells[{row, cell.column}];
            switch (cell.kind) {
                case xlsx::ValueKind::number:
                    shown_cell = {Shown::number, xlsx::detail::number_value(cell.text)};
                    break;
                case xlsx::ValueKind::boolean:
                    shown_cell = {Shown::boolean, cell.text == "1"};
                    break;
                case xlsx::ValueKind::error:
                    shown_cell = {Shown::error, std::string(cell.text)};
                    break;
                case xlsx::ValueKind::text:
                case xlsx::ValueKind::date:
                case xlsx::ValueKind::none:  // a streamed cell shows no other kinds
                    shown_cell = {Shown::text, std::string(cell.text)};
                    break;
            }
        }
        reading.rows += '\n';
    };
    try {
        xlsx::detail::read_part_rows(part, sheet_place(), SHARED_STRINGS, on_row, tuning);
    } catch (const std::exception& error) {
        reading.failure = error.what();
        reading.error = std::current_exception();
    }
    return reading;
}

constexpr xlsx::detail::SegmentTuning ONE_PARSER{UINT64_MAX, 1};
// Segments of a few dozen bytes among several parsers, split in a fixed pattern (the same on
// every run) or going wherever there is room, and a cut after every row among the most parsers.
constexpr xlsx::detail::SegmentTuning SEGMENT_TUNINGS[] = {
    {1, 48, false, 48, 3},
    {1, 48, true, 48, 4},
    {1, 1, true, 1, xlsx::detail::MAX_SEGMENT_PARSERS},
};

}  // namespace

void sheet_data(std::string_view input) {
    const auto book = book_with_shared_strings();
    std::unique_ptr<xlsx::WorksheetImpl> sheet;
    if (!succeeds_or_fails_clearly(INPUT_FILE, [&] { sheet = book->parse_sheet(SHEET, input); }))
        return;
    const StoredSheet loaded = stored(*sheet, true);
    const std::string saved = written_part(*sheet, nullptr);
    // What a save writes, a load reads back as it was, and a second save writes the same part.
    try {
        const auto again_book = book_with_shared_strings();
        const auto again = again_book->parse_sheet(SHEET, saved);
        expect(stored(*again, false) == loaded, "the saved part reads back other rows or cells");
        expect(written_part(*again, nullptr) == saved, "saving the saved part changes it");
    } catch (const Finding&) {
        throw;
    } catch (const std::exception& error) {
        throw Finding(std::string("the saved part cannot be read again: ") + error.what());
    }
}

void sheet_rows(std::string_view input) {
    const StreamReading one = stream_reading(input, ONE_PARSER);
    if (one.error)
        succeeds_or_fails_clearly(INPUT_FILE, [&] { std::rethrow_exception(one.error); });
    for (const auto& tuning : SEGMENT_TUNINGS) {
        const StreamReading segments = stream_reading(input, tuning);
        expect(segments.rows == one.rows && segments.failure == one.failure,
               "reading in segments gives other rows or another failure than one parser");
    }
    // The workbook loader reads the same cells, or fails in the same words.
    std::string loader_failure;
    ShownCells loaded;
    try {
        loaded = shown(stored(*book_with_shared_strings()->parse_sheet(SHEET, input), false));
    } catch (const std::exception& error) {
        loader_failure = error.what();
    }
    // The row reader reads no tables: a sheet whose tables lead nowhere is the loader's alone
    // to refuse.
    const bool tables_alone =
        one.failure.empty() && loader_failure.starts_with(sheet_place() + ": table relationship '");
    expect(loader_failure == one.failure || tables_alone,
           "the loader fails with '" + loader_failure + "', the row reader with '" + one.failure +
               "'");
    expect(!loader_failure.empty() || loaded == one.cells,
           "the loader and the row reader read other cells");
}

void sheet_shared_strings(std::string_view input) {
    const auto book = book_with_shared_strings();
    std::unique_ptr<xlsx::WorksheetImpl> sheet;
    if (!succeeds_or_fails_clearly(INPUT_FILE, [&] { sheet = book->parse_sheet(SHEET, input); }))
        return;
    const StoredSheet loaded = stored(*sheet, true);
    // The part and the shared-string part, as a save in shared-string form writes them.
    const auto save = [](xlsx::WorksheetImpl& from, std::string& strings_part) {
        shared_strings::StringTable table;
        table.worksheets_begin();
        std::string part = written_part(from, &table);
        table.worksheets_end();
        strings_part = xlsx::shared_strings_opening(table.item_count());
        for (std::size_t i = 0; i < table.item_count(); ++i) {
            if (table.item_is_content(i)) {
                xlsx::append_shared_string_content(strings_part, table.item(i));
            } else {
                xlsx::append_shared_string_item(strings_part, table.item(i));
            }
        }
        strings_part += xlsx::SHARED_STRINGS_CLOSING;
        return std::make_pair(std::move(part), table.cell_count());
    };
    std::string strings_part;
    const auto [saved, text_cells] = save(*sheet, strings_part);
    // Read through the table it was written with, no cell is an inline string any more and every
    // cell holds what went in (markup outside the rows may say inlineStr as it likes).
    try {
        expect(!holds_inline_string_cell(saved), "the saved part keeps an inline string");
        const auto again_book =
            book_with(xlsx::read_shared_string_items(strings_part, "sharedStrings"));
        const auto again = again_book->parse_sheet(SHEET, saved);
        const StoredSheet read_back = stored(*again, false);
        expect(read_back == loaded, "the saved part reads back other rows or cells");
        std::size_t texts = 0;
        for (const StoredCell& cell : read_back.cells)
            texts += !cell.formula && cell.kind == ValueKind::text ? 1 : 0;
        expect(texts == text_cells, "the numbering counted another number of text cells");
        std::string strings_again;
        expect(save(*again, strings_again).first == saved && strings_again == strings_part,
               "saving the saved part in shared-string form changes it");
    } catch (const Finding&) {
        throw;
    } catch (const std::exception& error) {
        throw Finding(std::string("the saved part cannot be read again: ") + error.what());
    }
}

}  // namespace fuzzing
