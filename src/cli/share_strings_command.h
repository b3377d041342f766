// The subcommand `corvenna-cli share-strings IN [OUT]`: rewrites a workbook, any, so that every
// text cell refers to the shared-string table, the only text cells the importer reads. It repairs
// a combined file that a script edited and saved with its texts in the cells.
#pragma once

#include <CLI/CLI.hpp>
#include <memory>
#include <string>
#include <vector>

namespace cli {

class ShareStringsCommand {
public:
    /// Registers the subcommand on `app`; `arguments` is the command line without the program
    /// name, in order (see CheckCommand).
    ShareStringsCommand(CLI::App& app, const std::vector<std::string>& arguments);

    /// Whether the command line asked for it.
    bool chosen() const;

    /// Loads IN and saves it to OUT (IN itself without OUT) in one pass with every text cell in
    /// shared-string form, through a temporary file that replaces OUT once complete. Prints the
    /// conversion's lines and the saved line; returns 0, or 1 with the reason on standard error.
    int run() const;

private:
    CLI::App* command_;
    std::shared_ptr<std::string> in_;
    std::shared_ptr<std::string> out_;
};

}  // namespace cli
