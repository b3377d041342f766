#include "check/import_check.h"

#include <algorithm>
#include <map>
#include <memory>
#include <optional>

#include "check/finding_list.h"
#include "check/object_sheets.h"
#include "check/package_parts.h"
#include "check/result_rows.h"
#include "check/table_rules.h"
#include "common/format.h"
#include "common/text.h"
#include "xlsx/errors.h"
#include "xlsx/package/package_map.h"
#include "xlsx/rows/row_reader.h"
#include "xlsx/xml/xml_dom.h"
#include "xlsx/zip/zip_reader.h"

namespace check {

namespace {

using namespace detail;

// What every worksheet is checked for as its rows pass: text cells outside the shared-string
// table, the last row that holds a value, and the header rows of the tables it may have.
class SheetScan {
public:
    SheetScan(SheetFindings& findings, const std::vector<TableFacts>& candidates)
        : findings_(findings) {
        for (const TableFacts& table : candidates) {
            if (table.range && table.header_rows > 0) header_rows_[table.range->first.row];
        }
    }

    void row(std::uint32_t row, std::span<const xlsx::StreamCell> cells) {
        last_row_ = row;
        for (const xlsx::StreamCell& cell : cells) {
            if (cell.kind != xlsx::ValueKind::text || cell.shared_string) continue;
            if (inline_cells_++ == 0) first_inline_ = {row, cell.column};
        }
        if (const auto header = header_rows_.find(row); header != header_rows_.end()) {
            for (const xlsx::StreamCell& cell : cells)
                header->second[cell.column] = header_text(cell);
        }
    }

    std::uint32_t last_row() const noexcept { return last_row_; }

    /// The sheet's inline text cells as one finding at the first of them: a script that saves a
    /// workbook writes every text so, and one line per cell would bury the other faults.
    void report_inline_text() {
        if (inline_cells_ == 0) return;
        const std::string count =
            corvenna::with_thousands(static_cast<std::int64_t>(inline_cells_));
        findings_.add_counted(
            Fault::inline_text, first_inline_.row, first_inline_.column, inline_cells_,
            (inline_cells_ == 1 ? std::string("a text cell holds its text")
                                : count + " text cells, the first here, hold their texts") +
                " in the cell itself, not in the shared-string table: the importer reads text "
                "cells only from that table and drops these. To repair the file, run "
                "corvenna-cli share-strings on it: it moves every text into that table.");
    }

    /// The table rules of the sheet's tables (among the candidates), once the header rows are
    /// known.
    void check_tables(const std::vector<TableFacts>& tables) {
        for (const TableFacts& table : tables) {
            static const HeaderTexts NO_HEADERS;
            const auto header =
                table.range ? header_rows_.find(table.range->first.row) : header_rows_.end();
            check_table(table, header == header_rows_.end() ? NO_HEADERS : header->second,
                        findings_);
        }
    }

private:
    // A header cell's text as Excel shows it.
    static std::string header_text(const xlsx::StreamCell& cell) {
        if (cell.kind == xlsx::ValueKind::boolean) return cell.text == "1" ? "TRUE" : "FALSE";
        return std::string(cell.text);
    }

    SheetFindings& findings_;
    std::map<std::uint32_t, HeaderTexts> header_rows_;
    std::uint32_t last_row_ = 0;
    std::size_t inline_cells_ = 0;
    xlsx::CellPosition first_inline_;
};

// The totals rows of the table that holds an object sheet's rows (its header in row 1): part of
// the table, but no data, which the importer does not read.
std::pair<std::uint32_t, std::uint32_t> totals_rows(const std::vector<TableFacts>& tables) {
    for (const TableFacts& table : tables) {
        if (!table.range || table.range->first.row != 1 || table.totals_rows == 0) continue;
        const std::uint32_t last = table.range->last.row;
        if (table.totals_rows >= last) continue;
        return {last - table.totals_rows + 1, last};
    }
    return {0, 0};
}

// The sheets whose rows others refer to are read first: members, load groups, load cases and
// combinations before the results; every other sheet in workbook order between them.
int reading_rank(std::string_view name) {
    const auto object = std::find(OBJECT_SHEETS.begin(), OBJECT_SHEETS.end(), name);
    if (name == RESULT_SHEET) return static_cast<int>(OBJECT_SHEETS.size()) + 1;
    if (object != OBJECT_SHEETS.end()) return static_cast<int>(object - OBJECT_SHEETS.begin());
    return static_cast<int>(OBJECT_SHEETS.size());
}

// A sheet that the importer would not find because its name differs from an object sheet's
// in case or blanks only.
void check_sheet_names(const std::vector<xlsx::SheetEntry>& sheets, FindingList& findings) {
    const auto trimmed = [](std::string_view text) {
        return corvenna::trim_if(text, [](char c) { return c == ' '; });
    };
    for (const xlsx::SheetEntry& sheet : sheets) {
        for (const std::string_view object : OBJECT_SHEETS) {
            if (sheet.name == object ||
                !xlsx::detail::equals_ignoring_case(trimmed(sheet.name), object))
                continue;
            findings.sheet(sheet.name).add(Fault::misnamed_sheet, 0, 0, [&] {
                return "the importer looks for the sheet " + in_quotes(object) +
                       " by its exact name and does not take this one";
            });
        }
    }
}

// What the object sheets' rows name, gathered as the sheets are read, for the rows of the sheets
// read after them.
struct ModelObjects {
    MemberNames members;
    ObjectNames groups;
    ObjectNames load_cases;
    ObjectNames combinations;
    Reference group_reference;
    ResultReferences result_references;
};

// The checks of the rows of an object sheet or the Model sheet; nothing for other sheets.
std::unique_ptr<RowScanner> scanner_for(const std::string& sheet, SheetFindings& findings,
                                        ModelObjects& objects, bool holds_results) {
    if (sheet == MEMBER_SHEET) return member_scanner(findings, objects.members);
    if (sheet == LOAD_GROUP_SHEET) return load_group_scanner(findings, objects.groups);
    if (sheet == LOAD_CASE_SHEET) {
        return load_case_scanner(findings, objects.groups, objects.load_cases,
                                 objects.group_reference);
    }
    if (sheet == COMBINATION_SHEET) return combination_scanner(findings, objects.combinations);
    if (sheet == RESULT_SHEET) {
        return result_scanner(findings, objects.members, objects.load_cases, objects.combinations,
                              objects.result_references);
    }
    if (sheet == MODEL_SHEET) return model_scanner(findings, holds_results);
    return nullptr;
}

// Reads one worksheet row by row through every check that applies to it; returns its tables.
std::vector<TableFacts> check_worksheet(const xlsx::WorkbookRows& book,
                                        const xlsx::SheetEntry& sheet, SheetFindings& findings,
                                        ModelObjects& objects, bool holds_results) {
    const std::unique_ptr<RowScanner> scanner =
        scanner_for(sheet.name, findings, objects, holds_results);
    const TableCandidates candidates = read_table_candidates(book.zip(), sheet);
    SheetScan scan(findings, candidates.tables);
    // Not a structured binding: clang 14 (the fuzz build) lets no lambda capture one.
    const std::pair<std::uint32_t, std::uint32_t> totals_span = totals_rows(candidates.tables);
    const std::uint32_t first_totals = totals_span.first;
    const std::uint32_t last_totals = totals_span.second;
    std::optional<std::vector<std::string>> table_part_ids;
    try {
        table_part_ids =
            book.read(sheet.name, [&](std::uint32_t row, std::span<const xlsx::StreamCell> cells) {
                scan.row(row, cells);
                const bool totals = row >= first_totals && row <= last_totals;
                if (scanner && !totals) scanner->row(row, cells);
            });
    } catch (const xlsx::FormatError& error) {
        findings.add(Fault::unreadable_sheet, 0, 0,
                     [&] { return "the sheet cannot be read: " + std::string(error.what()); });
    }
    if (scanner) scanner->finish();
    scan.report_inline_text();
    std::vector<TableFacts> tables =
        sheet_tables(candidates, table_part_ids ? &*table_part_ids : nullptr, sheet, findings);
    scan.check_tables(tables);
    if (std::find(OBJECT_SHEETS.begin(), OBJECT_SHEETS.end(), sheet.name) != OBJECT_SHEETS.end())
        check_rows_in_table(tables, scan.last_row(), findings);
    return tables;
}

void report_missing(FindingList& findings, std::string_view sheet, const Reference& reference,
                    std::string_view referring_sheet, std::string_view what) {
    if (reference.row == 0) return;
    findings.sheet(std::string(sheet)).add(Fault::missing_sheet, 0, 0, [&] {
        return "the workbook has no sheet " + in_quotes(sheet) + ", but " +
               std::string(referring_sheet) + " row " + std::to_string(reference.row) +
               " names the " + std::string(what) + " " + in_quotes(reference.name);
    });
}

// A SAF workbook holds its objects in sheets named after them: StructuralCurveMember and the
// like, ResultInternalForce1D.
bool is_saf_object_sheet(std::string_view name) {
    return name.starts_with("Structural") || name.starts_with("Result") ||
           std::find(OBJECT_SHEETS.begin(), OBJECT_SHEETS.end(), name) != OBJECT_SHEETS.end();
}

}  // namespace

std::vector<Finding> check_import_readiness(const std::filesystem::path& path) {
    FindingList findings;
    {
        // Two copies of one part: the workbook reader refuses the package, and so does Excel.
        const xlsx::ZipReader zip(path);
        if (check_duplicate_parts(zip, findings)) return findings.take({});
    }
    // The package is opened, and its shared strings parsed, once for every sheet.
    const xlsx::WorkbookRows book(path);
    const xlsx::PackageMap& map = book.map();
    check_package_parts(book, findings);
    check_sheet_names(map.sheets, findings);

    std::vector<std::string> order;
    for (const xlsx::SheetEntry& sheet : map.sheets) order.push_back(sheet.name);
    if (std::none_of(map.sheets.begin(), map.sheets.end(), [](const xlsx::SheetEntry& sheet) {
            return is_saf_object_sheet(sheet.name);
        })) {
        // Nothing of it would import; its other faults do not matter.
        findings.sheet({}).add(Fault::not_saf_workbook, 0, 0, [] {
            return "not a SAF workbook: it holds none of the sheets " + std::string(MEMBER_SHEET) +
                   ", " + std::string(LOAD_CASE_SHEET) + ", " + std::string(RESULT_SHEET) +
                   " and the other Structural... object sheets that the importer reads";
        });
        return findings.take(order);
    }

    std::vector<const xlsx::SheetEntry*> worksheets;
    for (const xlsx::SheetEntry& sheet : map.sheets) {
        if (sheet.is_worksheet) worksheets.push_back(&sheet);
    }

    const bool holds_results =
        std::any_of(worksheets.begin(), worksheets.end(),
                    [](const xlsx::SheetEntry* sheet) { return sheet->name == RESULT_SHEET; });
    if (!holds_results) {
        findings.sheet(std::string(RESULT_SHEET)).add(Fault::no_results, 0, 0, [] {
            return "the workbook has no sheet " + in_quotes(RESULT_SHEET) +
                   ": it imports as a model without any internal forces (a SAF export not yet "
                   "combined with its member forces)";
        });
    }
    ModelObjects objects;
    std::stable_sort(worksheets.begin(), worksheets.end(),
                     [](const xlsx::SheetEntry* a, const xlsx::SheetEntry* b) {
                         return reading_rank(a->name) < reading_rank(b->name);
                     });
    std::map<std::string, std::vector<TableFacts>> tables;
    for (const xlsx::SheetEntry* sheet : worksheets) {
        tables[sheet->name] =
            check_worksheet(book, *sheet, findings.sheet(sheet->name), objects, holds_results);
        // Excel takes a table part by its type, as it takes every part.
        for (const TableFacts& table : tables[sheet->name]) {
            check_part_type(map, table.part, "table part of sheet '" + sheet->name + "',",
                            xlsx::CT_TABLE, findings);
        }
    }
    // Names and ids are the workbook's: compared once every sheet has named its tables, in the
    // workbook's order of sheets.
    std::vector<const TableFacts*> all_tables;
    for (const xlsx::SheetEntry& sheet : map.sheets) {
        if (!sheet.is_worksheet) continue;
        for (const TableFacts& table : tables[sheet.name]) all_tables.push_back(&table);
    }
    check_table_identities(all_tables, findings);

    const ResultReferences& results = objects.result_references;
    report_missing(findings, MEMBER_SHEET, results.members, RESULT_SHEET, "member");
    report_missing(findings, LOAD_CASE_SHEET, results.load_cases, RESULT_SHEET, "load case");
    report_missing(findings, COMBINATION_SHEET, results.combinations, RESULT_SHEET,
                   "load combination");
    report_missing(findings, LOAD_GROUP_SHEET, objects.group_reference, LOAD_CASE_SHEET,
                   "load group");
    return findings.take(order);
}

bool ready_for_import(const std::vector<Finding>& findings) {
    return std::none_of(findings.begin(), findings.end(),
                        [](const Finding& finding) { return finding.severity == Severity::error; });
}

}  // namespace check
