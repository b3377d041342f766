#include "cli/check_command.h"

#include <exception>
#include <iostream>

#include "check/import_check.h"
#include "cli/check_report.h"
#include "cli/subcommand.h"
#include "common/format.h"

namespace cli {

namespace {

constexpr int EXIT_READY = 0;
constexpr int EXIT_NOT_READY = 1;

}  // namespace

CheckCommand::CheckCommand(CLI::App& app, const std::vector<std::string>& arguments)
    : file_(std::make_shared<std::string>()), json_(std::make_shared<bool>(false)) {
    command_ = app.add_subcommand(
        "check",
        "Checks a SAF workbook, any, for import readiness: one line per finding (severity, "
        "sheet, cell or row, what is wrong). Exit status 0: no errors (warnings allowed); 1: "
        "not ready.");
    command_->add_option("FILE", *file_, "SAF workbook to check (.xlsx)")->required();
    command_->add_flag("--json", *json_, "Print the findings as one JSON object instead");
    stand_apart(app, *command_, arguments);
}

bool CheckCommand::chosen() const { return command_->parsed(); }

int CheckCommand::run() const {
    const std::filesystem::path file = corvenna::path_from_text(*file_);
    std::vector<check::Finding> findings;
    try {
        findings = check::check_import_readiness(file);
    } catch (const std::exception& error) {
        if (*json_) {
            nlohmann::ordered_json json;
            json["file"] = *file_;
            json["ready"] = false;
            json["error"] = error.what();
            std::cout << json_line(json) << std::endl;
        } else {
            std::cerr << "ERROR: " << error.what() << std::endl;
        }
        return EXIT_NOT_READY;
    }
    if (*json_) {
        std::cout << json_line(check_report_json(file, findings)) << '\n';
    } else {
        for (const check::Finding& finding : findings) std::cout << finding_line(finding) << '\n';
        std::cout << verdict_line(findings) << '\n';
    }
    std::cout << std::flush;
    return check::ready_for_import(findings) ? EXIT_READY : EXIT_NOT_READY;
}

}  // namespace cli
