#include "cli/share_strings_command.h"

#include <exception>
#include <iostream>

#include "cli/subcommand.h"
#include "common/format.h"
#include "pipeline/summary.h"
#include "shared_strings/shared_string_save.h"
#include "xlsx/workbook.h"

namespace cli {

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;

}  // namespace

ShareStringsCommand::ShareStringsCommand(CLI::App& app, const std::vector<std::string>& arguments)
    : in_(std::make_shared<std::string>()), out_(std::make_shared<std::string>()) {
    command_ = app.add_subcommand(
        "share-strings",
        "Rewrites a workbook so that every text cell refers to the shared-string table, which "
        "the importer reads texts from (a script that saves a workbook, such as openpyxl, "
        "writes them into the cells). Without OUT, IN is replaced, in one step once the new "
        "file is complete. Exit status 0: written; 1: not.");
    command_->add_option("IN", *in_, "Workbook to rewrite (.xlsx)")->required();
    command_->add_option("OUT", *out_, "Workbook to write (default: IN itself)");
    stand_apart(app, *command_, arguments);
}

bool ShareStringsCommand::chosen() const { return command_->parsed(); }

int ShareStringsCommand::run() const {
    const std::filesystem::path in = corvenna::path_from_text(*in_);
    const std::filesystem::path out = out_->empty() ? in : corvenna::path_from_text(*out_);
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

}  // namespace cli
