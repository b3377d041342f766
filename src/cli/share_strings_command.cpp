#include "cli/share_strings_command.h"

#include <CLI/CLI.hpp>
#include <exception>
#include <iostream>

#include "cli/command_line.h"
#include "cli/exit_status.h"
#include "common/format.h"
#include "pipeline/summary.h"
#include "shared_strings/shared_string_save.h"
#include "xlsx/workbook.h"

namespace cli {

namespace {

struct ShareStringsOptions {
    std::string in;
    std::string out;
};

constexpr const char* MANUAL = R"(
What it does:
  Rewrites a workbook, any, so that every text cell refers to the package's shared-string
  table, with the conversion's own saving step: the importer reads text cells only from that
  table and drops the others. A script that edits the combined file and saves it (openpyxl
  writes every text into its cell) leaves such cells; this repairs them, and "check" passes
  the file again. Every other part of the workbook is kept.

What it writes:
  OUT        the rewritten workbook, or IN itself without OUT. It is written beside it under
             a temporary name and put in place only once complete: until then it keeps what
             it held before.
  stdout     the conversion's lines and the line "Saved: OUT".
  stderr     the reason the workbook could not be read or written.

Exit status:
  0  the workbook was written
  1  IN is no readable workbook, or OUT could not be written; OUT is left as it was
  2  bad usage: no IN, an unknown option, an extra argument

Example:
  corvenna-cli share-strings "Tower Combined edited.xlsx" "Tower Combined.xlsx"
)";

void describe(CLI::App& app, ShareStringsOptions& options) {
    app.description(
        "Rewrites a workbook so that every text cell refers to the shared-string table, which "
        "the importer reads texts from.\n");
    app.footer(MANUAL);
    app.add_option("IN", options.in, "Workbook to rewrite (.xlsx)")->required();
    app.add_option("OUT", options.out, "Workbook to write (default: IN itself)");
}

}  // namespace

int run_share_strings(const std::vector<std::string>& words) {
    CLI::App app("", "corvenna-cli share-strings");
    ShareStringsOptions options;
    describe(app, options);
    if (const auto status = parse_words(app, words, false)) return *status;

    const std::filesystem::path in = corvenna::path_from_text(options.in);
    const std::filesystem::path out =
        options.out.empty() ? in : corvenna::path_from_text(options.out);
    try {
        const xlsx::Workbook wb = xlsx::Workbook::load(in);
        const std::size_t cells = shared_strings::save_in_shared_string_form(
            wb, out, [](const std::string& line) { std::cout << line << std::endl; });
        std::cout << "  Converted " << corvenna::with_thousands(static_cast<std::int64_t>(cells))
                  << " string cells.\n\n"
                  << "\u2714 Saved: " << pipeline::native_path_text(out) << std::endl;
    } catch (const std::exception& error) {
        std::cerr << "ERROR: " << error.what() << std::endl;
        return EXIT_FAILED;
    }
    return EXIT_OK;
}

std::string share_strings_manual() {
    CLI::App app("", "corvenna-cli share-strings");
    ShareStringsOptions options;
    describe(app, options);
    return app.help();
}

}  // namespace cli
