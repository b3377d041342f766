// The subcommand `corvenna-cli check FILE [--json]`: checks any SAF workbook for import
// readiness and prints what it finds.
#pragma once

#include <CLI/CLI.hpp>
#include <memory>
#include <string>
#include <vector>

namespace cli {

class CheckCommand {
public:
    /// Registers the subcommand on `app`. `arguments` is the command line without the program
    /// name, in order: CLI11 takes a word for a required positional of `app` before it takes it
    /// for a subcommand, so when the line opens with "check" the app's positionals are not
    /// required in this parse.
    CheckCommand(CLI::App& app, const std::vector<std::string>& arguments);

    /// Whether the command line asked for the check.
    bool chosen() const;

    /// Checks the workbook and prints one line per finding and a verdict (or the JSON report)
    /// to standard output. Returns the exit status: 0 when no finding is an error, 1 when one is
    /// or the file is no readable workbook (its reason on standard error, or in the JSON).
    int run() const;

private:
    CLI::App* command_;
    std::shared_ptr<std::string> file_;
    std::shared_ptr<bool> json_;
};

}  // namespace cli
