#include "xlsx/rows/sheet_cursor.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "common/cell_forms.h"
#include "common/text.h"
#include "xlsx/errors.h"
#include "xlsx/rows/cell_ref.h"
#include "xlsx/rows/real_text.h"
#include "xlsx/xml/local_name.h"
#include "xlsx/xml/xml_dom.h"

namespace xlsx::detail {

namespace {

// Longest piece of a file's text quoted in a message.
constexpr std::size_t QUOTED_CHARACTERS = 40;

std::string quoted(std::string_view text) {
    return "'" + std::string(text.substr(0, QUOTED_CHARACTERS)) + "'";
}

std::string_view trimmed(std::string_view text) {
    return corvenna::trim_if(text, corvenna::is_xml_blank);
}

// A decimal number in 1..limit without sign or blanks, or 0.
std::uint32_t positive_number(std::string_view text, std::uint32_t limit) {
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value > limit) return 0;
    return value;
}

// A name with a colon is a qualified name only with one colon between a prefix and a local name
// that each could be a name of their own: a reader that knows namespaces refuses ":", "x:", ":c",
// "x:y:c" and "x:0c". expat has read the whole as a name, so only the local name's first
// character can be one that no name starts with: a digit, '-', '.', U+00B7, U+0300 to U+036F,
// U+203F or U+2040.
bool no_qualified_name(const char* name, const char* colon) noexcept {
    if (colon == name || std::strchr(colon + 1, ':') != nullptr) return true;
    const auto* local = reinterpret_cast<const unsigned char*>(colon + 1);
    const unsigned char first = local[0];
    if (first == '\0' || (first >= '0' && first <= '9') || first == '-' || first == '.')
        return true;
    if (first == 0xC2) return local[1] == 0xB7;
    if (first == 0xCC) return true;  // U+0300 to U+033F
    if (first == 0xCD) return local[1] <= 0xAF;
    if (first == 0xE2 && local[1] == 0x80) return local[2] == 0xBF;
    return first == 0xE2 && local[1] == 0x81 && local[2] == 0x80;
}

constexpr std::string_view DECLARATION = "xmlns:";

// The first colon of a name, or null. An inline loop: the names of rows, cells and values are a
// letter or three, for which a library search costs more than the look itself.
const char* find_colon(const char* name) noexcept {
    for (; *name != '\0'; ++name) {
        if (*name == ':') return name;
    }
    return nullptr;
}

}  // namespace

SheetCursor::SheetCursor(std::string place, const std::vector<std::string>& shared_strings)
    : place_(std::move(place)), shared_strings_(shared_strings) {}

void SheetCursor::fail(const std::string& problem) const {
    throw FormatError(place_ + ": " + problem);
}

void SheetCursor::fail_xml(std::uint64_t offset, const std::string& problem) const {
    fail("malformed XML at byte " + std::to_string(offset) + ": " + problem);
}

void SheetCursor::declared_encoding(const char* encoding) const {
    if (encoding != nullptr) check_declared_encoding(encoding, place_);
}

void SheetCursor::document_type(std::uint64_t offset) const {
    fail_xml(offset, "a document type declaration");
}

SheetPlace SheetCursor::open_element(const char* qualified, const char* const* attributes,
                                     const ExpatParser& parser) {
    const std::string_view local_name = xlsx::local_name(qualified);
    const SheetPlace parent = place();
    SheetPlace place = SheetPlace::other;
    if (places_.empty()) {
        if (local_name != "worksheet") fail("not a worksheet part");
        place = SheetPlace::outside;
    } else if (local_name == "sheetData") {
        // Rows of a second sheetData would be taken by some readers and left by others.
        if (sheet_data_ || (places_.size() == 1 && nested_sheet_data_))
            fail("the worksheet has more than one sheetData element");
        if (places_.size() == 1) {
            sheet_data_ = true;
            place = SheetPlace::sheet_data;
        } else {
            nested_sheet_data_ = true;
            place = parent == SheetPlace::outside ? SheetPlace::outside : SheetPlace::other;
        }
    } else {
        switch (parent) {
            case SheetPlace::outside:
                place = SheetPlace::outside;
                // Whether the child of the root opened last is the tableParts: set for every
                // child of the root but sheetData, within whose rows no tablePart is met.
                if (places_.size() == 1) {
                    in_table_parts_ = local_name == "tableParts";
                } else if (in_table_parts_ && places_.size() == 2 && local_name == "tablePart") {
                    note_table_part(attributes);
                }
                break;
            case SheetPlace::sheet_data:
            case SheetPlace::row:
                if (local_name == "row") {
                    place = SheetPlace::row;
                } else if (local_name == "c") {
                    place = SheetPlace::cell;
                }
                break;
            case SheetPlace::cell:
                if (local_name == "v") {
                    place = SheetPlace::value;
                } else if (local_name == "is") {
                    place = SheetPlace::inline_text;
                } else if (local_name == "f") {
                    place = SheetPlace::formula;
                }
                break;
            case SheetPlace::inline_text:
                if (local_name == "r") {
                    place = SheetPlace::run;
                } else if (local_name == "t") {
                    place = SheetPlace::text;
                }
                break;
            case SheetPlace::run:
                if (local_name == "t") place = SheetPlace::text;
                break;
            default:
                break;
        }
    }
    places_.push_back(place);
    check_names(qualified, attributes, parser);
    return place;
}

void SheetCursor::note_table_part(const char* const* attributes) {
    // The relationship id is the attribute "id" in the relationships namespace, as
    // prefixed_attribute reads it from a document.
    std::string id;
    for (const char* const* attribute = attributes; *attribute != nullptr; attribute += 2) {
        if (is_prefixed_attribute(attribute[0], "id")) {
            id = attribute[1];
            break;
        }
    }
    table_part_ids_.push_back(std::move(id));
}

void SheetCursor::check_names(const char* qualified, const char* const* attributes,
                              const ExpatParser& parser) {
    const auto offset = [&] { return parser.byte_index(0); };
    // Most names have no colon (those of rows, cells and values among them): one search each.
    bool prefixed = false;
    const auto check = [&](const char* name) {
        const char* colon = find_colon(name);
        if (colon == nullptr) return false;
        if (no_qualified_name(name, colon))
            fail_xml(offset(), "the name " + quoted(name) + " is not a qualified name");
        return true;
    };
    if (check(qualified)) prefixed = true;
    // The element's own declarations bind its name and attributes too.
    for (const char* const* attribute = attributes; *attribute != nullptr; attribute += 2) {
        if (!check(attribute[0])) continue;
        const std::string_view name = attribute[0];
        if (!name.starts_with(DECLARATION)) {
            prefixed = true;
        } else {
            if (*attribute[1] == '\0') fail_xml(offset(), "must not undeclare prefix");
            prefixes_.emplace_back(std::string(name.substr(DECLARATION.size())), places_.size());
        }
    }
    if (!prefixed) return;
    const auto bound = [&](std::string_view name) {
        const std::size_t colon = name.find(':');
        if (colon == std::string_view::npos) return true;
        const std::string_view prefix = name.substr(0, colon);
        return prefix == "xml" || prefix == "xmlns" ||
               std::any_of(prefixes_.begin(), prefixes_.end(),
                           [&](const auto& declared) { return declared.first == prefix; });
    };
    bool all_bound = bound(qualified);
    for (const char* const* attribute = attributes; *attribute != nullptr; attribute += 2)
        all_bound = all_bound && bound(attribute[0]);
    if (!all_bound) fail_xml(offset(), "unbound prefix");
}

void SheetCursor::close_element() noexcept {
    places_.pop_back();
    while (!prefixes_.empty() && prefixes_.back().second > places_.size()) prefixes_.pop_back();
}

void SheetCursor::end_document() const {
    if (!sheet_data_) fail("the worksheet has no sheetData element");
}

void SheetCursor::open_row(const char* r) {
    if (in_row_) fail("a row opens inside row " + std::to_string(row_));
    in_row_ = true;
    cells_out_of_order_ = false;
    column_ = 0;
    row_numbered_ = false;
    if (r != nullptr) {
        // A row number is an xsd:unsignedInt, whose blanks around it do not count.
        const std::uint32_t row = positive_number(trimmed(r), MAX_ROWS);
        if (row == 0) {
            fail("row number " + quoted(r) + " is not a row of a sheet (1 to " +
                 std::to_string(MAX_ROWS) + ")");
        }
        number_row(row);
        return;
    }
    // A segment knows nothing of the rows before it, so its first row cannot follow them.
    if (numbered_row_required_) fail("a segment opens with a row without its number");
    if (last_row_ == MAX_ROWS)
        fail("the sheet has more than " + std::to_string(MAX_ROWS) + " rows");
    row_ = last_row_ + 1;
}

void SheetCursor::number_row(std::uint32_t row) {
    if (row <= last_row_) {
        fail("row " + std::to_string(row) + " follows row " + std::to_string(last_row_) +
             " (rows out of order or repeated)");
    }
    if (first_row_ == 0) first_row_ = row;
    row_ = row;
    row_numbered_ = true;
    numbered_row_required_ = false;
}

std::uint32_t SheetCursor::open_cell(const char* r) {
    if (!in_row_) fail("a cell stands outside any row");
    const std::uint32_t previous = column_;
    if (r != nullptr) {
        const auto position = parse_cell_reference(r);
        if (!position) {
            fail("cell reference " + quoted(r) + " in row " + std::to_string(row_) +
                 " is not a cell of a sheet (A1 to XFD" + std::to_string(MAX_ROWS) + ")");
        }
        // A row without its number takes its first cell's; every other cell must stand in the
        // row its reference names, or readers would place it differently.
        if (!row_numbered_ && previous == 0) {
            number_row(position->row);
        } else if (position->row != row_) {
            fail("cell " + std::string(r) + " stands in row " + std::to_string(row_));
        }
        column_ = position->column;
    } else {
        if (previous == MAX_COLUMNS) {
            fail("row " + std::to_string(row_) + " has more than " + std::to_string(MAX_COLUMNS) +
                 " cells");
        }
        column_ = previous + 1;
    }
    if (!row_numbered_) number_row(row_);
    if (column_ <= previous) cells_out_of_order_ = true;
    return column_;
}

void SheetCursor::close_row() {
    if (!row_numbered_) number_row(row_);
    in_row_ = false;
    last_row_ = row_;
}

void SheetCursor::begin_segment() noexcept {
    numbered_row_required_ = true;
    first_row_ = 0;
    last_row_ = 0;
}

CellType SheetCursor::type_of(const char* t) const {
    if (t == nullptr) return CellType::number;
    const std::string_view type = t;
    if (type == "s") return CellType::shared_string;
    if (type == "n") return CellType::number;
    if (type == "inlineStr") return CellType::inline_string;
    if (type == "str") return CellType::formula_string;
    if (type == "b") return CellType::boolean;
    if (type == "e") return CellType::error;
    if (type == "d") return CellType::date;
    fail("cell " + cell_reference(row_, column_) + " has the unknown type " + quoted(type));
}

void SheetCursor::fail_value(const char* what, std::string_view stored) const {
    fail("cell " + cell_reference(row_, column_) + " holds no valid " + what + ": " +
         quoted(trimmed(stored)));
}

StoredValue SheetCursor::decode(CellType type, std::string_view stored) const {
    switch (type) {
        case CellType::inline_string:
        case CellType::formula_string:
            return {ValueKind::text, stored};
        case CellType::date:
            // A date is its ISO 8601 text; without one the cell holds nothing.
            return trimmed(stored).empty() ? StoredValue{} : StoredValue{ValueKind::date, stored};
        default:
            break;
    }
    // Some writers leave an empty `<v/>` in a cell that holds nothing.
    const std::string_view value = trimmed(stored);
    if (value.empty()) return {};
    switch (type) {
        case CellType::number: {
            StoredValue number{ValueKind::number, value};
            // Checked and read in one pass where from_chars takes the whole text and it starts
            // as a decimal does (from_chars also reads "inf" and "nan", and no '+'); a text it
            // refuses, or whose magnitude is beyond a double, is checked by the grammar.
            const char first = value[value.front() == '-' && value.size() > 1 ? 1 : 0];
            if ((first >= '0' && first <= '9') || first == '.') {
                number.has_number = read_short_decimal(value, number.number);
                if (!number.has_number) {
                    const auto [end, ec] =
                        std::from_chars(value.data(), value.data() + value.size(), number.number);
                    number.has_number = ec == std::errc() && end == value.data() + value.size();
                }
            }
            if (!number.has_number) {
                number.number = 0;
                if (!corvenna::decimal_syntax(value)) fail_value("number", stored);
            }
            return number;
        }
        case CellType::boolean:
            if (value == "1" || value == "true") return {ValueKind::boolean, "1"};
            if (value == "0" || value == "false") return {ValueKind::boolean, "0"};
            fail_value("boolean", stored);
        case CellType::error:
            return {ValueKind::error, value};
        default:
            break;
    }
    const std::string& shared = shared_strings_[shared_index(stored, shared_strings_.size())];
    return {ValueKind::text, shared, &shared};
}

std::size_t SheetCursor::shared_index(std::string_view stored, std::size_t count) const {
    const std::string_view value = trimmed(stored);
    std::uint64_t index = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), index);
    if (value.empty() || ec != std::errc() || end != value.data() + value.size())
        fail_value("shared-string index", stored);
    if (index >= count) {
        fail("cell " + cell_reference(row_, column_) + " refers to shared string " +
             std::to_string(index) + ", but the workbook has " + std::to_string(count));
    }
    return static_cast<std::size_t>(index);
}

corvenna::CellValue number_value(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.find_first_of(".eE") == std::string_view::npos) {
        std::int64_t integer = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), integer);
        if (ec == std::errc() && end == text.data() + text.size()) return integer;
    }
    // Integer texts beyond 64 bits are read as reals, as spreadsheet programs hold every number.
    return corvenna::parse_decimal(text).value_or(0.0);
}

}  // namespace xlsx::detail
