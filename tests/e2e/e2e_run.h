// Runs the whole conversion on a libxlsxwriter-built input pair in a folder with awkward names,
// and works out independently what the combined workbook must hold.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "pipeline/run_pipeline.h"
#include "support/fixtures.h"
#include "support/package_checks.h"

namespace e2e {

/// One finished run: its inputs and output, what the sinks received, and the result.
struct Run {
    std::filesystem::path saf;
    std::filesystem::path forces;
    std::filesystem::path out;
    std::string saf_bytes;  ///< the inputs' bytes before the run
    std::string forces_bytes;
    std::vector<std::string> status;
    std::vector<std::pair<std::size_t, std::size_t>> progress;  ///< the result writer's (cur, tot)
    pipeline::RunResult result;
};

/// Copies both inputs into `folder` under names with blanks and non-ASCII letters, runs the
/// pipeline into a subfolder of it and returns the run.
Run run_files(const std::filesystem::path& folder, const std::filesystem::path& saf,
              const std::filesystem::path& forces);
/// The same for inputs written from their specs.
Run run_pair(const std::filesystem::path& folder, const fixtures::WorkbookSpec& saf,
             const fixtures::WorkbookSpec& forces);

/// A result row as the combined workbook must hold it: member, load case, position [m], index
/// and the six forces N, Vy, Vz [kN], Mx, My, Mz [kNm].
struct ResultRow {
    std::string member;
    std::string load_case;
    double position = 0;
    double index = 0;
    std::array<double, 6> forces{};
};

/// The result rows for forces_workbook(forces) against saf_workbook(saf), in the sheet's order
/// (member label by character code, then combination, then section), with RISA-3D's forces
/// converted by the two factors (kN per force unit, kNm per moment unit) and turned to the
/// target axes and signs.
std::vector<ResultRow> expected_result_rows(const fixtures::SafModel& saf,
                                            const fixtures::ForcesModel& forces,
                                            double force_factor, double moment_factor);

/// The fifteen headers of the result sheet.
std::vector<std::string> result_headers();

/// Compares openpyxl's rows of the result sheet (header included) with the expected rows;
/// numbers compare exactly.
::testing::AssertionResult result_rows_match(const checks::SheetValues& sheet,
                                             const std::vector<ResultRow>& expected);

/// Runs every independent reader over an output: the schemas, the consistency rules, shared
/// strings, table spans, openpyxl without warnings and LibreOffice (skipped when absent); and
/// our import-readiness check, which must find exactly `check_findings` (as
/// checks::import_findings lists them; none by default).
/// Returns LibreOffice's CSV per sheet (empty without LibreOffice).
std::map<std::string, std::string> expect_readers_accept(
    const std::filesystem::path& out, const std::vector<std::string>& check_findings = {});

/// A number read back from a reader's text; NaN when the text is no number.
double number(const std::string& text);

}  // namespace e2e
