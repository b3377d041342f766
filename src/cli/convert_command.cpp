/*
 * Combines a SAF export and a forces export into one workbook through the pipeline and reports the
 * run on the console. run_convert parses the words, lets prepare_run_request accept or refuse the
 * three paths, and passes an accepted request to convert, which runs the pipeline with callbacks
 * for status and progress and then prints the summary. Status lines and results go to stdout, the
 * progress bar and the reasons for a failure to stderr. With --json the last line of stdout is a
 * JSON object, on success, refusal and failure alike.
 */
#include "cli/convert_command.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <exception>
#include <iostream>

#include "cli/command_line.h"
#include "cli/exit_status.h"
#include "cli/progress_bar.h"
#include "cli/result_json.h"
#include "cli/terminal.h"
#include "common/errors.h"
#include "pipeline/input_checks.h"
#include "pipeline/run_pipeline.h"
#include "pipeline/run_request.h"
#include "pipeline/summary.h"

namespace cli {

namespace {

// Filled by CLI11 through the references that describe hands over, so it must outlive the parse.
// The paths are raw text until prepare_run_request has looked at them.
struct ConvertOptions {
    bool json = false;
    bool strict = false;
    std::string saf;
    std::string forces;
    std::string out;
};

// The rest of the manual, after the arguments and options that CLI11 lists.
constexpr const char* MANUAL = R"(
What it does:
  Reads both exports, switches the members' local coordinate system to "Z by vector", turns
  the load combinations into load cases and adds the sheet "ResultInternalForce1D": every
  section force whose member and load combination the SAF workbook holds and whose section
  lies along its member, in kN and kNm, inside an Excel table. Every other sheet, style and
  table of the SAF workbook is kept. "convert" may be left out: the three files alone ask for
  the conversion.

What it writes:
  OUT        the combined SAF workbook. It is written beside OUT under a temporary name and
             put in place only once complete: until then OUT keeps what it held before. A
             missing folder of OUT is created; OUT may not name either input.
  stdout     each status line as the run reaches it, then the run summary (cells changed,
             members, combinations and force rows read and written; force cells without a
             number, taken as 0, and rows dropped, with their places; any member, load
             combination or section skipped; a run that wrote no result row), the text of
             every warning the window shows as a dialog, and the line "Saved: OUT". The run's
             result in JSON carries every warning and note as structured data ("warnings",
             "notes" and "dialogs", each with its "kind", counts and places). With --json one more
             line, the last: the run's result as one JSON object, or, when the run was
             refused or failed, {"error": {"kind": K, "message": M}} with K one of "usage",
             "refused", "input-file", "missing-data" and "failed".
  stderr     a progress bar while the result rows are written, when stderr is a terminal;
             the reason a run was refused or failed.

Warnings:
  A force cell that held no number (taken as 0), a row of the forces file that was dropped,
  a member, load combination or section of the forces file that the run skipped, a run that
  wrote no result row, and a load combination numbering that looks renumbered, are warnings:
  the workbook is written all the same. With --strict such a run ends with exit status 3, for scripts that must not
  pass them by.

Exit status:
  0  the workbook was written
  1  the run was refused or failed: an input missing or unreadable, a sheet or column
     missing, the output not writable; OUT is left as it was
  2  bad usage: an unknown option, a missing or extra argument
  3  with --strict: the workbook was written, but the run raised a warning

Example:
  corvenna-cli convert Tower_SAF.xlsx Tower_MemberForces.xlsx "Combined/Tower Combined.xlsx"
)";

// Used by run_convert and convert_manual alike, so that both show the same text.
void describe(CLI::App& app, ConvertOptions& options) {
    app.description(
        "Combines a RISA-3D SAF export and its member section forces export into one SAF "
        "workbook for KIRV Lorvane.\n");
    app.footer(MANUAL);
    app.add_flag("--json", options.json,
                 "After the summary, print the run's result as one JSON object on the last line");
    app.add_flag("--strict", options.strict,
                 "Exit with status 3 when the run raised a warning (the workbook is saved)");
    // CLI11 fills positionals in the order they are added, so these three calls set the order of
    // the files on the command line; swapping two would take one file for another.
    app.add_option("SAF", options.saf, "RISA-3D SAF export (.xlsx)")->required();
    app.add_option("FORCES", options.forces, "RISA-3D member section forces export (.xlsx)")
        ->required();
    app.add_option("OUT", options.out,
                   "Combined SAF workbook to write (its extension becomes \".xlsx\"; a missing "
                   "folder is created)")
        ->required();
}

// Prints why the run failed on stderr and, with --json, as the last line of stdout.
int failed(FailureKind kind, const std::string& message, bool json) {
    // An input file's message is a finished text for the user; other failures are marked.
    std::cerr << (kind == FailureKind::input_file ? "" : "ERROR: ") << message << std::endl;
    // The kind lets a script tell the failures apart, since all of them return the same
    // EXIT_FAILED.
    if (json) std::cout << json_line(failure_json(kind, message)) << std::endl;
    return EXIT_FAILED;
}

// Runs an accepted request and returns the exit status. A std::exception from the pipeline ends
// here as a message and EXIT_FAILED; the summary is printed only when the pipeline returned a
// result.
int convert(const pipeline::RunRequest& request, const ConvertOptions& options) {
    // The bar stands below the status lines: each line takes its place and it is drawn again
    // under it.
    ProgressBar bar(std::cerr, is_terminal(stderr));
    // std::endl flushes the line before the bar is shown again: the two use different streams, and
    // text still held back in stdout could otherwise land on top of the bar.
    const auto status_cb = [&bar](const std::string& line) {
        bar.hide();
        std::cout << line << std::endl;
        bar.show();
    };
    // Like status_cb it holds the bar by reference, so neither callback may be called after
    // convert has returned.
    const auto progress_cb = [&bar](const pipeline::Progress& progress) {
        bar.update(pipeline::overall_fraction(progress));
    };

    // Declared outside the try block because the summary, the warnings and the exit status below
    // all read it.
    pipeline::RunResult result;
    try {
        result = pipeline::run_pipeline(request.saf, request.forces, request.out, status_cb,
                                        progress_cb);
    } catch (const pipeline::InputFileError& error) {
        // The bar goes before the message, since both are written to stderr. Handlers are tried in
        // order, so std::exception stands last and takes what the two specific ones leave.
        bar.hide();
        return failed(FailureKind::input_file, error.what(), options.json);
    } catch (const corvenna::MissingDataError& error) {
        bar.hide();
        return failed(FailureKind::missing_data, error.what(), options.json);
    } catch (const std::exception& error) {
        bar.hide();
        return failed(FailureKind::failed, error.what(), options.json);
    }

    for (const std::string& line : pipeline::summary_lines(result)) std::cout << line << '\n';
    // What the window raises as dialogs after the run.
    for (const std::string& line :
         pipeline::warning_dialog_lines(pipeline::post_run_warnings(result)))
        std::cout << line << '\n';
    std::cout << '\n' << pipeline::saved_line(result) << '\n';
    // Follows every other line of stdout, so that a script can read the last line alone.
    if (options.json) std::cout << run_result_json_line(result) << '\n';
    std::cout << std::flush;
    // Checked once everything is printed: --strict changes the exit status and adds a line on
    // stderr, while the saved workbook and the text on stdout stay the same.
    if (options.strict && pipeline::raised_warning(result)) {
        std::cerr << "corvenna-cli: the run raised a warning (--strict): exit status 3"
                  << std::endl;
        return EXIT_WARNED;
    }
    return EXIT_OK;
}

}  // namespace

int run_convert(const std::vector<std::string>& words) {
    CLI::App app("", "corvenna-cli [convert]");
    ConvertOptions options;
    describe(app, options);
    // Read from the raw words, because a usage error can be reported before the parser has set
    // options.json.
    const bool json = std::find(words.begin(), words.end(), "--json") != words.end();
    // A subcommand's name among the files is a misplaced subcommand: "SAF FORCES check" must
    // not write check.xlsx.
    const auto misplaced = std::find_if(words.begin(), words.end(), is_subcommand_name);
    // Must come before parse_words, which would take the name for a file. Whole words are
    // compared, so "check.xlsx" or "./check" still passes as a file.
    if (misplaced != words.end()) {
        return usage_error(app,
                           "'" + *misplaced +
                               "' is a subcommand: name it first, as in "
                               "'corvenna-cli " +
                               *misplaced + " ...'",
                           json);
    }
    if (const auto status = parse_words(app, words, json)) return *status;

    const pipeline::RequestCheck check =
        pipeline::prepare_run_request(options.saf, options.forces, options.out);
    if (check.refusal) {
        std::cerr << check.refusal->title << "\n\n" << check.refusal->message << std::endl;
        if (options.json) {
            nlohmann::ordered_json json_failure =
                failure_json(FailureKind::refused, check.refusal->message);
            // Added inside the "error" object that failure_json made, so that a script finds the
            // title next to the message.
            json_failure["error"]["title"] = check.refusal->title;
            std::cout << json_line(json_failure) << std::endl;
        }
        return EXIT_FAILED;
    }
    // Relies on prepare_run_request setting the request whenever it gives no refusal, since an
    // empty optional must not be dereferenced.
    return convert(*check.request, options);
}

std::string convert_manual() {
    CLI::App app("", "corvenna-cli [convert]");
    ConvertOptions options;
    describe(app, options);
    return app.help();
}

}  // namespace cli
