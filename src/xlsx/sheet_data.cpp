#include "xlsx/sheet_data.h"

#include <algorithm>
#include <charconv>

#include "xlsx/cell_ref.h"
#include "xlsx/errors.h"
#include "xlsx/xml_support.h"

namespace xlsx::detail {

namespace {

std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

void append_raw_attribute(std::string& out, const pugi::xml_attribute& attr) {
    out += ' ';
    out += attr.name();
    out += "=\"";
    append_xml_escaped(out, attr.value());
    out += '"';
}

// Text of a rich-text container (`<is>`, like a shared-string item): its `<t>`, or its runs'
// `<t>` joined; phonetic runs (`<rPh>`) are a reading aid and no part of the text.
std::string rich_text(pugi::xml_node container) {
    std::string text;
    for (pugi::xml_node child : container.children()) {
        if (has_local_name(child, "t")) {
            text += child.child_value();
        } else if (has_local_name(child, "r")) {
            if (pugi::xml_node t = child_named(child, "t")) text += t.child_value();
        }
    }
    return text;
}

// Everything a cell element says, before it becomes a Cell.
struct CellSource {
    std::string_view type;
    const char* value_text = nullptr;
    pugi::xml_node inline_text;
    pugi::xml_node formula;
    std::string tail_xml;
};

class CellReader {
public:
    CellReader(const std::vector<std::string>& shared_strings, const std::string& context)
        : shared_strings_(shared_strings), context_(context) {}

    bool saw_shared_strings() const noexcept { return saw_shared_; }

    // The value of a cell of type `type` whose `<v>` text is `v` (nullptr: no `<v>`).
    CellValue value(const CellSource& src, std::uint32_t row, std::uint32_t column, CellKind& kind) {
        kind = CellKind::plain;
        const std::string_view type = src.type;
        if (type == "inlineStr") {
            if (src.inline_text) return rich_text(src.inline_text);
            return src.value_text ? CellValue(std::string(src.value_text)) : CellValue();
        }
        if (src.value_text == nullptr) return {};
        const std::string_view v = src.value_text;
        if (type.empty() || type == "n") return number(v, row, column);
        if (type == "s") return shared(v, row, column);
        if (type == "str") return std::string(v);
        if (type == "b") {
            const std::string_view t = trimmed(v);
            if (t == "1" || t == "true") return true;
            if (t == "0" || t == "false") return false;
            fail(row, column, "boolean", v);
        }
        if (type == "e") {
            kind = CellKind::error;
            return std::string(v);
        }
        if (type == "d") {
            kind = CellKind::date;
            return std::string(v);
        }
        throw FormatError(context_ + ": cell " + cell_reference(row, column) + " has the unknown type '" +
                          std::string(type) + "'");
    }

private:
    [[noreturn]] void fail(std::uint32_t row, std::uint32_t column, const char* what, std::string_view text) const {
        throw FormatError(context_ + ": cell " + cell_reference(row, column) + " holds no valid " + what +
                          ": '" + std::string(text.substr(0, 40)) + "'");
    }

    // A stored number with '.', 'e' or 'E' is a real, any other an integer; an integer text
    // beyond the range of int64 is read as a real.
    CellValue number(std::string_view text, std::uint32_t row, std::uint32_t column) const {
        std::string_view t = trimmed(text);
        if (t.starts_with('+')) t.remove_prefix(1);
        const char* begin = t.data();
        const char* end = t.data() + t.size();
        if (t.find_first_of(".eE") == std::string_view::npos) {
            std::int64_t integer = 0;
            const auto [ptr, ec] = std::from_chars(begin, end, integer);
            if (ec == std::errc() && ptr == end) return integer;
            if (ec != std::errc::result_out_of_range) fail(row, column, "number", text);
        }
        double real = 0;
        const auto [ptr, ec] = std::from_chars(begin, end, real);
        if ((ec != std::errc() && ec != std::errc::result_out_of_range) || ptr != end || t.empty()) {
            fail(row, column, "number", text);
        }
        return real;
    }

    CellValue shared(std::string_view text, std::uint32_t row, std::uint32_t column) {
        saw_shared_ = true;
        const std::string_view t = trimmed(text);
        std::size_t index = 0;
        const auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), index);
        if (ec != std::errc() || ptr != t.data() + t.size() || t.empty()) fail(row, column, "shared-string index", text);
        if (index >= shared_strings_.size()) {
            throw FormatError(context_ + ": cell " + cell_reference(row, column) + " refers to shared string " +
                              std::to_string(index) + ", but the workbook has " +
                              std::to_string(shared_strings_.size()));
        }
        return shared_strings_[index];
    }

    const std::vector<std::string>& shared_strings_;
    const std::string& context_;
    bool saw_shared_ = false;
};

bool by_number(const Row& a, const Row& b) { return a.number < b.number; }
bool by_column(const Cell& a, const Cell& b) { return a.column < b.column; }

// Writers should list rows and cells in order, once each; a package that does not is repaired
// here the way Excel reads it: in order, a later duplicate replacing an earlier one.
template <typename T, typename Less, typename Merge>
void sort_and_merge(std::vector<T>& items, Less less, Merge merge) {
    const auto same = [&](const T& a, const T& b) { return !less(a, b) && !less(b, a); };
    bool ordered = true;
    for (std::size_t i = 1; i < items.size() && ordered; ++i) ordered = less(items[i - 1], items[i]);
    if (ordered) return;
    std::stable_sort(items.begin(), items.end(), less);
    std::size_t out = 0;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (out > 0 && same(items[out - 1], items[i])) {
            merge(items[out - 1], items[i]);
        } else {
            if (out != i) items[out] = std::move(items[i]);
            ++out;
        }
    }
    items.resize(out);
}

void merge_cells(std::vector<Cell>& cells) {
    sort_and_merge(cells, by_column, [](Cell& kept, Cell& later) { kept = std::move(later); });
}

void append_formula_cell(std::string& out, std::uint32_t row, const Cell& cell, const CellExtra& extra) {
    out += "<c r=\"";
    out += column_letters(cell.column);
    append_integer(out, row);
    out += '"';
    out += cell.attributes;
    const CellValue& cached = extra.cached;
    if (extra.cached_error) {
        out += " t=\"e\"";
    } else if (is_text(cached)) {
        out += " t=\"str\"";  // a formula's text result is never an inline string
    } else if (std::holds_alternative<bool>(cached)) {
        out += " t=\"b\"";
    }
    out += '>';
    out += extra.formula_xml;
    if (!is_empty(cached)) {
        out += "<v>";
        if (const auto* text = std::get_if<std::string>(&cached)) {
            append_xml_escaped(out, *text);
        } else if (const auto* integer = std::get_if<std::int64_t>(&cached)) {
            append_integer(out, *integer);
        } else if (const auto* real = std::get_if<double>(&cached)) {
            append_real(out, *real);
        } else {
            out += std::get<bool>(cached) ? '1' : '0';
        }
        out += "</v>";
    }
    out += extra.tail_xml;
    out += "</c>";
}

// Rare: a plain cell with elements after its value; they go back inside it.
void append_cell_with_tail(std::string& out, std::uint32_t row, const Cell& cell, const std::string& tail_xml) {
    std::string xml;
    append_value_cell(xml, row, cell.column, cell.value, cell.attributes);
    if (xml.empty()) xml = "<c r=\"" + cell_reference(row, cell.column) + "\"/>";
    if (xml.ends_with("/>")) {
        xml.resize(xml.size() - 2);
        xml += "></c>";
    }
    xml.insert(xml.size() - 4, tail_xml);
    out += xml;
}

// An error or date cell keeps its type; its value is the stored text.
void append_typed_text_cell(std::string& out, std::uint32_t row, const Cell& cell, const char* type,
                            const std::string& tail_xml) {
    out += "<c r=\"";
    out += column_letters(cell.column);
    append_integer(out, row);
    out += '"';
    out += cell.attributes;
    out += " t=\"";
    out += type;
    out += "\"><v>";
    append_xml_escaped(out, std::get<std::string>(cell.value));
    out += "</v>";
    out += tail_xml;
    out += "</c>";
}

}  // namespace

bool holds_value(const CellValue& value) {
    if (is_empty(value)) return false;
    const auto* text = std::get_if<std::string>(&value);
    return text == nullptr || !text->empty();
}

bool SheetData::load(pugi::xml_node sheet_data, const std::vector<std::string>& shared_strings,
                     const std::string& context) {
    CellReader reader(shared_strings, context);
    std::uint32_t previous_row = 0;
    for (pugi::xml_node row_node : sheet_data.children()) {
        if (!has_local_name(row_node, "row")) continue;
        Row row;
        row.number = previous_row + 1;
        for (pugi::xml_attribute attr = row_node.first_attribute(); attr; attr = attr.next_attribute()) {
            if (std::string_view(attr.name()) == "r") {
                const std::string_view text = attr.value();
                std::uint32_t number = 0;
                const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), number);
                if (ec != std::errc() || ptr != text.data() + text.size() || number == 0 || number > MAX_ROWS) {
                    throw FormatError(context + ": bad row number '" + std::string(text.substr(0, 40)) + "'");
                }
                row.number = number;
            } else {
                append_raw_attribute(row.attributes, attr);
            }
        }
        if (row.number > MAX_ROWS) throw FormatError(context + ": more rows than a worksheet can hold");
        previous_row = row.number;

        std::uint32_t previous_column = 0;
        for (pugi::xml_node cell_node : row_node.children()) {
            if (!has_local_name(cell_node, "c")) continue;
            Cell cell;
            cell.column = previous_column + 1;
            CellSource src;
            for (pugi::xml_attribute attr = cell_node.first_attribute(); attr; attr = attr.next_attribute()) {
                const std::string_view name = attr.name();
                if (name == "r") {
                    // The row element decides the row; the reference gives the column.
                    const auto position = parse_cell_reference(attr.value());
                    if (!position) {
                        throw FormatError(context + ": bad cell reference '" +
                                          std::string(std::string_view(attr.value()).substr(0, 40)) + "' in row " +
                                          std::to_string(row.number));
                    }
                    cell.column = position->column;
                } else if (name == "t") {
                    src.type = attr.value();
                } else {
                    append_raw_attribute(cell.attributes, attr);
                }
            }
            if (cell.column > MAX_COLUMNS) {
                throw FormatError(context + ": row " + std::to_string(row.number) +
                                  " has more cells than a worksheet has columns");
            }
            previous_column = cell.column;
            for (pugi::xml_node part : cell_node.children()) {
                if (part.type() != pugi::node_element) continue;
                const std::string_view local = local_name(part.name());
                if (local == "v") {
                    src.value_text = part.child_value();
                } else if (local == "is") {
                    src.inline_text = part;
                } else if (local == "f") {
                    src.formula = part;
                } else {
                    append_node_xml(src.tail_xml, part);
                }
            }
            cell.value = reader.value(src, row.number, cell.column, cell.kind);
            if (src.formula || !src.tail_xml.empty()) {
                CellExtra extra;
                extra.tail_xml = std::move(src.tail_xml);
                if (src.formula) {
                    append_node_xml(extra.formula_xml, src.formula);
                    extra.formula_text = src.formula.child_value();
                    extra.cached = std::move(cell.value);
                    extra.cached_error = cell.kind == CellKind::error;
                    // A formula cell's value is its formula, as a spreadsheet user writes it.
                    cell.value = "=" + extra.formula_text;
                    cell.kind = CellKind::formula;
                }
                cell.extra = static_cast<std::uint32_t>(extras_.size());
                extras_.push_back(std::move(extra));
            }
            row.cells.push_back(std::move(cell));
        }
        merge_cells(row.cells);
        rows_.push_back(std::move(row));
    }
    sort_and_merge(rows_, by_number, [](Row& kept, Row& later) {
        kept.attributes = std::move(later.attributes);
        for (Cell& cell : later.cells) kept.cells.push_back(std::move(cell));
        merge_cells(kept.cells);
    });
    extent_.reset();
    return reader.saw_shared_strings();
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

bool SheetData::set_value(std::uint32_t row, std::uint32_t column, CellValue value) {
    Row& target = row_for_write(row);
    // Spans are an optional hint of the row's first and last cell; a stale one misleads readers.
    if (const auto spans = target.attributes.find(" spans=\""); spans != std::string::npos) {
        const auto end = target.attributes.find('"', spans + 8);
        target.attributes.erase(spans, end == std::string::npos ? std::string::npos : end + 1 - spans);
    }
    auto it = std::lower_bound(target.cells.begin(), target.cells.end(), column,
                               [](const Cell& c, std::uint32_t n) { return c.column < n; });
    if (it == target.cells.end() || it->column != column) {
        if (is_empty(value)) return false;
        Cell cell;
        cell.column = column;
        it = target.cells.insert(it, std::move(cell));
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
    if (is_empty(it->value) && it->attributes.empty() && it->extra == NO_EXTRA) target.cells.erase(it);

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

void SheetData::drop_rows_without_values(std::uint32_t first, std::uint32_t last) {
    const auto begin = rows_.begin() + static_cast<std::ptrdiff_t>(lower_bound(first));
    const auto end = std::find_if(begin, rows_.end(), [&](const Row& r) { return r.number > last; });
    rows_.erase(std::remove_if(begin, end,
                               [](const Row& r) {
                                   return std::none_of(r.cells.begin(), r.cells.end(),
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

void SheetData::write_rows(std::size_t first, std::size_t last, std::string& out) const {
    for (std::size_t i = first; i < last; ++i) {
        const Row& row = rows_[i];
        if (row.cells.empty() && row.attributes.empty()) continue;
        out += "<row r=\"";
        append_integer(out, row.number);
        out += '"';
        out += row.attributes;
        if (row.cells.empty()) {
            out += "/>";
            continue;
        }
        out += '>';
        for (const Cell& cell : row.cells) {
            const CellExtra* extra = extra_of(cell);
            switch (cell.kind) {
                case CellKind::formula: append_formula_cell(out, row.number, cell, *extra); break;
                case CellKind::error: append_typed_text_cell(out, row.number, cell, "e", extra ? extra->tail_xml : ""); break;
                case CellKind::date: append_typed_text_cell(out, row.number, cell, "d", extra ? extra->tail_xml : ""); break;
                case CellKind::plain:
                    if (extra != nullptr) {
                        append_cell_with_tail(out, row.number, cell, extra->tail_xml);
                    } else {
                        append_value_cell(out, row.number, cell.column, cell.value, cell.attributes);
                    }
                    break;
            }
        }
        out += "</row>";
    }
}

}  // namespace xlsx::detail
