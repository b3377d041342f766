// Checks of a saved package through independent means: the ECMA-376 schemas, openpyxl, and the
// consistency rules Excel enforces beyond the schemas.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace checks {

/// Whether the outside readers that some checks below run are on this system: the schema
/// validator, /usr/bin/python3 with openpyxl, LibreOffice. The Windows build's tests run under
/// Wine, where they are not; there those checks fail the test, which should have ended first with
/// SKIP_WITHOUT_OUTSIDE_READERS().
bool outside_readers_available();

/// Ends the test as skipped where the outside readers are missing, after the assertions before
/// it have run. Write it just before the first check that needs them.
#define SKIP_WITHOUT_OUTSIDE_READERS()                                               \
    if (!::checks::outside_readers_available())                                      \
    GTEST_SKIP() << "the rest of this test reads the output with python3/openpyxl, " \
                    "the schema validator or LibreOffice (Linux only)"

/// Every XML part validates against the ECMA-376 transitional schemas.
::testing::AssertionResult validates_against_schemas(const std::filesystem::path& xlsx);

/// Excel's rules beyond the schemas: table ref width = tableColumns count; column names unique
/// (case-insensitively) and equal to the header cells; at least one data row; autoFilter inside
/// ref; table names and ids unique; worksheet children in schema order; every relationship
/// target present; every part has a content type.
::testing::AssertionResult package_consistent(const std::filesystem::path& xlsx);

/// No cell of any worksheet is an inline string (every text cell refers to the shared strings).
::testing::AssertionResult all_text_cells_shared(const std::filesystem::path& xlsx);

/// Every table of every worksheet spans exactly A1 to the sheet's last column and last row that
/// hold a value (at least one row below the header: A1:O2 for a sheet holding only a header).
::testing::AssertionResult tables_span_sheet_data(const std::filesystem::path& xlsx);

/// What Corvenna's own import-readiness check finds, one line per finding: its fault code, sheet
/// and place ("inline-text ResultInternalForce1D A2", "rows-outside-table StructuralLoadCase").
std::vector<std::string> import_findings(const std::filesystem::path& xlsx);

/// The import-readiness check finds nothing; on failure the findings are listed with their
/// messages.
::testing::AssertionResult import_ready(const std::filesystem::path& xlsx);

/// A sheet as openpyxl reads it: rows of cell texts (numbers in Python repr, None as "").
using SheetValues = std::vector<std::vector<std::string>>;
struct OpenpyxlView {
    std::vector<std::string> sheet_names;
    std::map<std::string, SheetValues> sheets;
    std::map<std::string, std::string> table_refs;  ///< table name → ref
    std::vector<std::string> warnings;              ///< warnings openpyxl raised while loading
};

/// Opens the workbook with /usr/bin/python3 + openpyxl; fails the test when openpyxl refuses it.
/// Formula cells read as "=formula", or as their cached values when `cached_values` is set.
OpenpyxlView read_with_openpyxl(const std::filesystem::path& xlsx, bool cached_values = false);

/// Whether LibreOffice's soffice is installed (looked for on PATH).
bool libreoffice_available();

/// Converts the workbook with headless LibreOffice, in a private profile, into one CSV text per
/// sheet (sheet name → CSV with values as LibreOffice shows them). Fails the test, and returns
/// what it got, when LibreOffice cannot load the workbook or leaves a sheet out.
std::map<std::string, std::string> convert_with_libreoffice(
    const std::filesystem::path& xlsx, const std::vector<std::string>& sheet_names);

/// Renders the workbook with headless LibreOffice into a PDF in `folder`, each sheet on one page
/// as large as the sheet, and returns the PDF's path. Fails the test, and returns an empty path,
/// when LibreOffice cannot.
std::filesystem::path render_pdf_with_libreoffice(const std::filesystem::path& xlsx,
                                                  const std::filesystem::path& folder);

/// Prints the workbook with headless LibreOffice into a PDF in `folder`, on paper pages as its
/// print setup asks, and returns the PDF's path. Fails the test, and returns an empty path,
/// when LibreOffice cannot.
std::filesystem::path print_pdf_with_libreoffice(const std::filesystem::path& xlsx,
                                                 const std::filesystem::path& folder);

/// Names of the entries of a ZIP package in archive order, and one entry's text.
std::vector<std::string> entry_names(const std::filesystem::path& xlsx);
std::string entry_text(const std::filesystem::path& xlsx, const std::string& name);

}  // namespace checks
