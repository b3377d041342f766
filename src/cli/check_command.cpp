#include "cli/check_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <exception>
#include <iostream>
#include <new>

#include "check/import_check.h"
#include "cli/check_report.h"
#include "cli/command_line.h"
#include "cli/exit_status.h"
#include "cli/result_json.h"
#include "common/format.h"
#include "pipeline/summary.h"

namespace cli {

namespace {

struct CheckOptions {
    bool json = false;
    bool strict = false;
    std::vector<std::string> files;
};

constexpr const char* MANUAL = R"(
What it checks:
  That the object sheets (StructuralCurveMember, StructuralLoadCase, StructuralLoadGroup,
  StructuralLoadCombination, ResultInternalForce1D) are present where another sheet names
  their objects, under their exact names, with their headers in row 1, the columns the
  import needs and their rows inside an Excel table; every result row (what it is on and
  for, its member and load case, its position along the member, its index rising within
  member and load case, six finite forces); that every text cell refers to the
  shared-string table; Excel's table rules (ref width, column names unique and equal to the
  header cells, a data row, the autoFilter inside the ref, unique names and ids; a totals
  row is part of its table, and no data); and, as warnings only, a "SAF Version" older than
  2.1.0 beside results and a SAF model without a result sheet. A workbook holding none of
  the SAF object sheets is "not a SAF workbook", an error. A header that matches a required
  one only without regard to case is named as such. Text cells outside the shared-string
  table are one finding per sheet, with their count and the repair ("share-strings"). A
  fault repeated all over a sheet is listed 20 times and then counted; the verdict counts
  faults, not lines.

What it prints:
  stdout     for each FILE one line per finding ("error: SHEET CELL: what is wrong"), then
             its verdict ("Ready for import: no findings.", "Ready for import, with 1
             warning." or "Not ready for import: 2 errors, 0 warnings."); with several
             files each block opens with a line naming its file, followed by ":". With
             --json one line instead: a JSON array holding one object per FILE, in order:
             "file", "ready", "errors", "warnings" and "findings", each finding with
             "severity", "fault" (a stable code such as "inline-text"), "sheet", "row",
             "cell" (null for a whole row or sheet), "message" and "count" (the faults it
             stands for; "errors" and "warnings" count faults); for a file that is no
             readable workbook "file", "ready" (false) and "error": {"kind": "unreadable",
             "message": M}. A usage error prints {"error": {"kind": "usage", ...}}.
  stderr     the reason a file could not be read (without --json).

Exit status:
  0  every FILE is ready for import (warnings allowed, unless --strict)
  1  a FILE is not ready: a finding is an error, or the file is no readable workbook
  2  bad usage: no FILE, an unknown option
  3  with --strict: every FILE is ready, but a finding is a warning

Example:
  corvenna-cli check "Tower Combined.xlsx" "Bridge Combined.xlsx"
)";

void describe(CLI::App& app, CheckOptions& options) {
    app.description(
        "Checks SAF workbooks, ours or another program's, for import readiness: one line per "
        "finding (severity, sheet, cell or row, what is wrong) and a verdict per file.\n");
    app.footer(MANUAL);
    app.add_flag("--json", options.json,
                 "Print one JSON array of the files' reports instead of the lines");
    app.add_flag("--strict", options.strict,
                 "Exit with status 3 when a file is ready but a finding is a warning");
    app.add_option("FILE", options.files, "SAF workbook to check (.xlsx), one or more")->required();
}

// One file's outcome: its findings, or why it could not be read.
struct FileCheck {
    std::string file;
    std::vector<check::Finding> findings;
    std::string unreadable;  ///< empty when the file was read
};

FileCheck check_file(const std::string& file) {
    FileCheck outcome{file, {}, {}};
    try {
        outcome.findings = check::check_import_readiness(corvenna::path_from_text(file));
    } catch (const std::bad_alloc&) {
        // The library's own words ("std::bad_alloc") would name neither the file nor the cause.
        outcome.unreadable = "not enough memory to check " + file;
    } catch (const std::exception& error) {
        outcome.unreadable = error.what();
        if (outcome.unreadable.empty()) outcome.unreadable = "the file could not be read";
    }
    return outcome;
}

nlohmann::ordered_json report_json(const FileCheck& outcome) {
    if (outcome.unreadable.empty()) {
        return check_report_json(corvenna::path_from_text(outcome.file), outcome.findings);
    }
    nlohmann::ordered_json json;
    json["file"] = outcome.file;
    json["ready"] = false;
    json["error"] = failure_json(FailureKind::unreadable, outcome.unreadable)["error"];
    return json;
}

void print_lines(const FileCheck& outcome, bool several) {
    if (several)
        std::cout << pipeline::native_path_text(corvenna::path_from_text(outcome.file)) << ":\n";
    if (!outcome.unreadable.empty()) {
        std::cout << std::flush;
        std::cerr << "ERROR: " << outcome.unreadable << std::endl;
        return;
    }
    for (const check::Finding& finding : outcome.findings) {
        std::cout << finding_line(finding) << '\n';
    }
    std::cout << verdict_line(outcome.findings) << '\n';
}

bool has_warning(const std::vector<check::Finding>& findings) {
    return std::any_of(findings.begin(), findings.end(), [](const check::Finding& finding) {
        return finding.severity == check::Severity::warning;
    });
}

}  // namespace

int run_check(const std::vector<std::string>& words) {
    CLI::App app("", "corvenna-cli check");
    CheckOptions options;
    describe(app, options);
    const bool json = std::find(words.begin(), words.end(), "--json") != words.end();
    if (const auto status = parse_words(app, words, json)) return *status;

    bool not_ready = false;
    bool warned = false;
    nlohmann::ordered_json reports = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < options.files.size(); ++i) {
        const FileCheck outcome = check_file(options.files[i]);
        not_ready =
            not_ready || !outcome.unreadable.empty() || !check::ready_for_import(outcome.findings);
        warned = warned || has_warning(outcome.findings);
        if (options.json) {
            reports.push_back(report_json(outcome));
            continue;
        }
        if (i > 0) std::cout << '\n';
        print_lines(outcome, options.files.size() > 1);
    }
    if (options.json) std::cout << json_line(reports) << '\n';
    std::cout << std::flush;
    if (not_ready) return EXIT_FAILED;
    return options.strict && warned ? EXIT_WARNED : EXIT_OK;
}

std::string check_manual() {
    CLI::App app("", "corvenna-cli check");
    CheckOptions options;
    describe(app, options);
    return app.help();
}

}  // namespace cli
