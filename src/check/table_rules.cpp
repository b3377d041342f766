#include "check/table_rules.h"

#include <algorithm>
#include <pugixml.hpp>

#include "xlsx/errors.h"
#include "xlsx/package/part_names.h"
#include "xlsx/package/relationships.h"
#include "xlsx/xml/xml_dom.h"

namespace check::detail {

namespace {

std::optional<Range> parse_range(std::string_view ref) {
    const std::size_t colon = ref.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto first = xlsx::parse_cell_reference(ref.substr(0, colon));
    const auto last = xlsx::parse_cell_reference(ref.substr(colon + 1));
    if (!first || !last || first->row > last->row || first->column > last->column)
        return std::nullopt;
    return Range{*first, *last};
}

bool contains(const Range& outer, const Range& inner) {
    return inner.first.row >= outer.first.row && inner.last.row <= outer.last.row &&
           inner.first.column >= outer.first.column && inner.last.column <= outer.last.column;
}

void append_utf8(std::string& out, std::uint32_t code_point) {
    if (code_point < 0x80) {
        out += static_cast<char>(code_point);
    } else if (code_point < 0x800) {
        out += static_cast<char>(0xC0 | (code_point >> 6));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code_point >> 12));
        out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code_point & 0x3F));
    }
}

// Column names keep characters such as line breaks as _xHHHH_ escapes, which Excel compares in
// their decoded form with the header cells.
std::string decoded_column_name(std::string_view name) {
    std::string decoded;
    for (std::size_t i = 0; i < name.size(); ++i) {
        std::uint32_t code_point = 0;
        bool escape = i + 7 <= name.size() && name.substr(i, 2) == "_x" && name[i + 6] == '_';
        for (std::size_t k = i + 2; escape && k < i + 6; ++k) {
            const char c = name[k];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            escape = digit >= 0;
            code_point = code_point * 16 + static_cast<std::uint32_t>(digit);
        }
        if (escape) {
            append_utf8(decoded, code_point);
            i += 6;
        } else {
            decoded += name[i];
        }
    }
    return decoded;
}

std::string table_label(const TableFacts& table) {
    return "table " + in_quotes(table.name) + " (" + table.ref + ")";
}

TableFacts parse_table(const std::string& sheet, const std::string& part, const std::string& xml,
                       const std::string& context) {
    pugi::xml_document doc;
    xlsx::detail::parse_xml(doc, xml, context);
    const pugi::xml_node root = doc.document_element();
    if (!xlsx::detail::has_local_name(root, "table"))
        throw xlsx::FormatError(context + ": not a table part");
    TableFacts table;
    table.sheet = sheet;
    table.part = part;
    table.name = root.attribute("name").value();
    table.display_name = root.attribute("displayName").value();
    table.id = root.attribute("id").value();
    table.ref = root.attribute("ref").value();
    table.range = parse_range(table.ref);
    table.header_rows = root.attribute("headerRowCount").as_uint(1);
    table.totals_rows = root.attribute("totalsRowCount").as_uint(0);
    if (const pugi::xml_node filter = xlsx::detail::child_named(root, "autoFilter"))
        table.filter_ref = filter.attribute("ref").value();
    for (const pugi::xml_node column : xlsx::detail::child_named(root, "tableColumns").children()) {
        if (xlsx::detail::has_local_name(column, "tableColumn"))
            table.column_names.push_back(decoded_column_name(column.attribute("name").value()));
    }
    return table;
}

}  // namespace

std::vector<TableFacts> read_tables(const xlsx::ZipReader& zip, const xlsx::SheetEntry& sheet,
                                    SheetFindings& findings) {
    std::vector<TableFacts> tables;
    const std::string rels_part = xlsx::rels_part_of(sheet.part);
    if (!zip.contains(rels_part)) return tables;
    try {
        const xlsx::Relationships rels(zip.read(rels_part), rels_part);
        for (const xlsx::Relationship& rel : rels.list()) {
            if (rel.external || !xlsx::is_relationship_kind(rel, "table")) continue;
            const std::string part = xlsx::resolve_target(sheet.part, rel.target);
            try {
                tables.push_back(parse_table(sheet.name, part, zip.read(part), part));
            } catch (const xlsx::FormatError& error) {
                findings.add(Fault::unreadable_sheet, 0, 0, [&] {
                    return "a table of the sheet cannot be read: " + std::string(error.what());
                });
            }
        }
    } catch (const xlsx::FormatError& error) {
        findings.add(Fault::unreadable_sheet, 0, 0, [&] {
            return "the sheet's relationships cannot be read: " + std::string(error.what());
        });
    }
    return tables;
}

void check_table(const TableFacts& table, const HeaderTexts& header_row, SheetFindings& findings) {
    if (!table.range) {
        findings.add(Fault::table_range, 0, 0, [&] {
            return "table " + in_quotes(table.name) + " has the range " + in_quotes(table.ref) +
                   ", which is no range of cells";
        });
        return;
    }
    const Range& range = *table.range;
    const std::uint32_t width = range.last.column - range.first.column + 1;
    if (table.column_names.size() != width) {
        findings.add(Fault::table_columns, 0, 0, [&] {
            return table_label(table) + " is " + std::to_string(width) + " columns wide but has " +
                   std::to_string(table.column_names.size()) + " table columns";
        });
    }
    const std::uint32_t rows = range.last.row - range.first.row + 1;
    if (rows < table.header_rows + table.totals_rows + 1) {
        findings.add(Fault::table_data_row, range.first.row, 0, [&] {
            return table_label(table) + " has no data row; Excel needs at least one";
        });
    }
    if (table.filter_ref) {
        const std::optional<Range> filter = parse_range(*table.filter_ref);
        if (!filter || !contains(range, *filter)) {
            findings.add(Fault::table_range, range.first.row, 0, [&] {
                return "the autoFilter " + in_quotes(*table.filter_ref) + " of " +
                       table_label(table) + " lies outside the table";
            });
        }
    }
    for (std::size_t i = 0; i < table.column_names.size(); ++i) {
        const std::string& name = table.column_names[i];
        for (std::size_t k = 0; k < i; ++k) {
            if (!xlsx::detail::equals_ignoring_case(table.column_names[k], name)) continue;
            findings.add(Fault::table_column_names, range.first.row, 0, [&] {
                return table_label(table) + " names two columns " + in_quotes(name) +
                       " (names must differ without regard to case)";
            });
            break;
        }
        if (table.header_rows == 0 || i >= width) continue;
        const auto column = range.first.column + static_cast<std::uint32_t>(i);
        const auto cell = header_row.find(column);
        const std::string header = cell == header_row.end() ? std::string() : cell->second;
        if (header != name) {
            findings.add(Fault::table_column_names, range.first.row, column, [&] {
                return "the header cell holds " + in_quotes(header) + " but " + table_label(table) +
                       " names the column " + in_quotes(name);
            });
        }
    }
}

void check_table_identities(const std::vector<const TableFacts*>& tables, FindingList& findings) {
    for (std::size_t i = 0; i < tables.size(); ++i) {
        const TableFacts& table = *tables[i];
        for (std::size_t k = 0; k < i; ++k) {
            const TableFacts& earlier = *tables[k];
            const bool same_name =
                xlsx::detail::equals_ignoring_case(table.name, earlier.name) ||
                xlsx::detail::equals_ignoring_case(table.name, earlier.display_name) ||
                xlsx::detail::equals_ignoring_case(table.display_name, earlier.name) ||
                xlsx::detail::equals_ignoring_case(table.display_name, earlier.display_name);
            if (same_name) {
                findings.sheet(table.sheet).add(Fault::table_identity, 0, 0, [&] {
                    return table_label(table) + " has the name of table " +
                           in_quotes(earlier.name) + " on sheet " + in_quotes(earlier.sheet) +
                           " (names must differ without regard to case)";
                });
            }
            if (table.id == earlier.id) {
                findings.sheet(table.sheet).add(Fault::table_identity, 0, 0, [&] {
                    return table_label(table) + " has the id " + table.id + " of table " +
                           in_quotes(earlier.name) + " on sheet " + in_quotes(earlier.sheet);
                });
            }
        }
    }
}

void check_rows_in_table(const std::vector<TableFacts>& tables, std::uint32_t last_row,
                         SheetFindings& findings) {
    if (last_row < 2) return;
    const TableFacts* covering = nullptr;
    for (const TableFacts& table : tables) {
        if (table.range && table.range->first.row == 1 && table.header_rows > 0 &&
            (covering == nullptr || table.range->last.row > covering->range->last.row)) {
            covering = &table;
        }
    }
    if (covering == nullptr) {
        findings.add(Fault::rows_outside_table, 0, 0, [] {
            return std::string(
                "no Excel table with its header in row 1 holds the sheet's rows; the importer "
                "reads only rows inside one");
        });
        return;
    }
    const std::uint32_t table_end = covering->range->last.row - covering->totals_rows;
    if (table_end < last_row) {
        findings.add(Fault::rows_outside_table, table_end + 1, 0, [&] {
            return "rows " + std::to_string(table_end + 1) + " to " + std::to_string(last_row) +
                   " lie below " + table_label(*covering) + "; the importer does not read them";
        });
    }
}

}  // namespace check::detail
