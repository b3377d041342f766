// corvenna-cli: combines a RISA-3D SAF export and its member section forces export into one SAF
// workbook, from a terminal or a script. It checks the paths as the window does, prints every
// status line as it arrives and ends with the same summary block.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "cli/check_command.h"
#include "cli/progress_bar.h"
#include "cli/result_json.h"
#include "cli/share_strings_command.h"
#include "cli/terminal.h"
#include "common/version.h"
#include "pipeline/input_checks.h"
#include "pipeline/run_pipeline.h"
#include "pipeline/run_request.h"
#include "pipeline/summary.h"

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_RUN_FAILED = 1;
constexpr int EXIT_BAD_USAGE = 2;

struct Arguments {
    bool json = false;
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
  table of the SAF workbook is kept.

What it writes:
  OUT        the combined SAF workbook. It is written beside OUT under a temporary name and
             put in place only once complete: until then OUT keeps what it held before. A
             missing folder of OUT is created; OUT may not name either input.
  stdout     each status line as the run reaches it, then the run summary (cells changed,
             members, combinations and force rows read and written; force cells without a
             number, taken as 0, and rows dropped, with their places; any member, load
             combination or section skipped; a run that wrote no result row), the text of
             every warning the window shows as a dialog, and the line "Saved: OUT"; with --json
             one more line, the run's result as a JSON object, its warnings and notes included.
  stderr     a progress bar while the result rows are written, when stderr is a terminal;
             the reason a run was refused or failed.

Exit status:
  0  the workbook was written
  1  the run was refused or failed: an input missing or unreadable, a sheet or column
     missing, the output not writable; OUT is left as it was
  2  bad usage: wrong number of arguments or an unknown option

Example:
  corvenna-cli Tower_SAF.xlsx Tower_MemberForces.xlsx "Combined/Tower Combined.xlsx"

Other commands (each with --help):
  check FILE [--json]        whether a SAF workbook is ready for import
  share-strings IN [OUT]     every text cell of a workbook into the shared-string table
)";

void describe_options(CLI::App& app, Arguments& args) {
    app.set_version_flag("--version", std::string("corvenna-cli ") + corvenna::VERSION,
                         "Print the version and exit");
    app.add_flag("--json", args.json,
                 "After the summary, print the run's result as one JSON object on the last line");
    app.add_option("SAF", args.saf, "RISA-3D SAF export (.xlsx)")->required();
    app.add_option("FORCES", args.forces, "RISA-3D member section forces export (.xlsx)")
        ->required();
    app.add_option("OUT", args.out,
                   "Combined SAF workbook to write (its extension becomes \".xlsx\"; a missing "
                   "folder is created)")
        ->required();
}

int convert(const pipeline::RunRequest& request, bool json) {
    // The bar stands below the status lines: each line takes its place and it is drawn again
    // under it.
    cli::ProgressBar bar(std::cerr, cli::is_terminal(stderr));
    const auto status_cb = [&bar](const std::string& line) {
        bar.hide();
        std::cout << line << std::endl;
        bar.show();
    };
    const auto progress_cb = [&bar](const pipeline::Progress& progress) {
        bar.update(pipeline::overall_fraction(progress));
    };

    pipeline::RunResult result;
    try {
        result = pipeline::run_pipeline(request.saf, request.forces, request.out, status_cb,
                                        progress_cb);
    } catch (const pipeline::InputFileError& error) {
        bar.hide();
        std::cerr << error.what() << std::endl;
        return EXIT_RUN_FAILED;
    } catch (const std::exception& error) {
        bar.hide();
        std::cerr << "ERROR: " << error.what() << std::endl;
        return EXIT_RUN_FAILED;
    }

    for (const std::string& line : pipeline::summary_lines(result)) std::cout << line << '\n';
    // What the window raises as dialogs after the run.
    for (const std::string& line :
         pipeline::warning_dialog_lines(pipeline::post_run_warnings(result)))
        std::cout << line << '\n';
    std::cout << '\n' << pipeline::saved_line(result) << '\n';
    if (json) std::cout << cli::run_result_json_line(result) << '\n';
    std::cout << std::flush;
    return EXIT_OK;
}

}  // namespace

int main(int argc, char** argv) {
    cli::prepare_console();

    CLI::App app(
        "Combines a RISA-3D SAF export and its member section forces export into one SAF "
        "workbook for KIRV Lorvane.",
        "corvenna-cli");
    app.footer(MANUAL);
    Arguments args;
    describe_options(app, args);
    // CLI11 takes the arguments without the program name, last one first.
    std::vector<std::string> arguments = cli::utf8_arguments(argc, argv);
    if (!arguments.empty()) arguments.erase(arguments.begin());
    const cli::CheckCommand check_command(app, arguments);
    const cli::ShareStringsCommand share_strings_command(app, arguments);
    try {
        std::reverse(arguments.begin(), arguments.end());
        app.parse(arguments);
    } catch (const CLI::CallForVersion& version) {
        std::cout << version.what() << '\n';
        return EXIT_OK;
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        return EXIT_OK;
    } catch (const CLI::ParseError& error) {
        std::cerr << "corvenna-cli: " << error.what() << "\n\n" << app.help();
        return EXIT_BAD_USAGE;
    }

    if (check_command.chosen()) return check_command.run();
    if (share_strings_command.chosen()) return share_strings_command.run();

    const pipeline::RequestCheck check =
        pipeline::prepare_run_request(args.saf, args.forces, args.out);
    if (check.refusal) {
        std::cerr << check.refusal->title << "\n\n" << check.refusal->message << std::endl;
        return EXIT_RUN_FAILED;
    }
    return convert(*check.request, args.json);
}
