#include "check/table_rules.h"

#include <algorithm>
#include <map>
#include <pugixml.hpp>

#include "xlsx/errors.h"
#include "xlsx/package/part_names.h"
#include "xlsx/package/relationships.h"
#include "xlsx/package/sheet_tables.h"
#include "xlsx/parts/table_part.h"
#include "xlsx/xml/xml_dom.h"

namespace check::detail {

namespace {

bool contains(const Range& outer, const Range& inner) {
    return inner.first.row >= outer.first.row && inner.last.row <= outer.last.row &&
           inner.first.column >= outer.first.column && inner.last.column <= outer.last.column;
}

std::string table_label(const TableFacts& table) {
    return "table " + in_quotes(table.name) + " (" + table.ref + ")";
}

TableFacts parse_table(const std::string& sheet, const std::string& part, const std::string& xml,
                       const std::string& context) {
    pugi::xml_document doc;
    TableFacts table;
    static_cast<xlsx::TablePartFacts&>(table) =
        xlsx::table_part_facts(xlsx::parse_table_part(doc, xml, context));
    table.sheet = sheet;
    table.part = part;
    table.range = xlsx::parse_table_range(table.ref);
    return table;
}

}  // namespace

TableCandidates read_table_candidates(const xlsx::ZipReader& zip, const xlsx::SheetEntry& sheet) {
    TableCandidates candidates;
    const std::string rels_part = xlsx::rels_part_of(sheet.part);
    if (!zip.contains(rels_part)) return candidates;
    try {
        candidates.rels = xlsx::Relationships(zip.read(rels_part), rels_part).list();
    } catch (const xlsx::FormatError& error) {
        candidates.rels_problem = error.what();
        return candidates;
    }
    for (const std::string& part : xlsx::table_parts_among(candidates.rels, sheet.part)) {
        try {
            candidates.tables.push_back(parse_table(sheet.name, part, zip.read(part), part));
        } catch (const xlsx::FormatError& error) {
            candidates.problems.emplace(part, error.what());
        }
    }
    return candidates;
}

std::vector<TableFacts> sheet_tables(const TableCandidates& candidates,
                                     const std::vector<std::string>* named_ids,
                                     const xlsx::SheetEntry& sheet, SheetFindings& findings) {
    if (!candidates.rels_problem.empty()) {
        findings.add(Fault::unreadable_sheet, 0, 0, [&] {
            return "the sheet's relationships cannot be read: " + candidates.rels_problem;
        });
    }
    const auto cannot_be_read = [&](const std::string& problem) {
        findings.add(Fault::unreadable_sheet, 0, 0,
                     [&] { return "a table of the sheet cannot be read: " + problem; });
    };
    if (named_ids != nullptr) {
        for (const xlsx::SheetTablePart& named :
             xlsx::sheet_table_parts(*named_ids, candidates.rels, sheet.part)) {
            if (!named.found()) cannot_be_read(sheet.part + ": " + named.fault());
        }
    }
    for (const auto& [part, problem] : candidates.problems) cannot_be_read(problem);
    return candidates.tables;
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
        const std::optional<Range> filter = xlsx::parse_table_range(*table.filter_ref);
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
    // The first table of each name (either of its two, without regard to case) and of each id:
    // a later one is checked against them by lookup, so that thousands of tables cost no more
    // than their number.
    std::map<std::u32string, std::size_t> first_of_name;
    std::map<std::string, std::size_t> first_of_id;
    for (std::size_t i = 0; i < tables.size(); ++i) {
        const TableFacts& table = *tables[i];
        const std::u32string name = xlsx::detail::case_key(table.name);
        const std::u32string display_name = xlsx::detail::case_key(table.display_name);
        std::size_t earlier = i;
        for (const std::u32string* key : {&name, &display_name}) {
            if (const auto found = first_of_name.find(*key); found != first_of_name.end())
                earlier = std::min(earlier, found->second);
        }
        if (earlier < i) {
            findings.sheet(table.sheet).add(Fault::table_identity, 0, 0, [&] {
                return table_label(table) + " has the name of table " +
                       in_quotes(tables[earlier]->name) + " on sheet " +
                       in_quotes(tables[earlier]->sheet) +
                       " (names must differ without regard to case)";
            });
        }
        if (const auto same_id = first_of_id.find(table.id); same_id != first_of_id.end()) {
            const TableFacts& first = *tables[same_id->second];
            findings.sheet(table.sheet).add(Fault::table_identity, 0, 0, [&] {
                return table_label(table) + " has the id " + table.id + " of table " +
                       in_quotes(first.name) + " on sheet " + in_quotes(first.sheet);
            });
        }
        first_of_name.emplace(name, i);
        first_of_name.emplace(display_name, i);
        first_of_id.emplace(table.id, i);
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
    // Totals rows are the table's own last rows: inside it, though no data.
    const std::uint32_t table_end = covering->range->last.row;
    if (table_end < last_row) {
        findings.add(Fault::rows_outside_table, table_end + 1, 0, [&] {
            return "rows " + std::to_string(table_end + 1) + " to " + std::to_string(last_row) +
                   " lie below " + table_label(*covering) + "; the importer does not read them";
        });
    }
}

}  // namespace check::detail
