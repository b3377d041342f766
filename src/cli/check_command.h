// The subcommand `corvenna-cli check [--json] [--strict] FILE...`: checks SAF workbooks, ours or
// another program's, for import readiness and prints what it finds.
#pragma once

#include <string>
#include <vector>

namespace cli {

/// Checks every file that `words` (the subcommand's own arguments) name, in order, and prints
/// one line per finding and a verdict for each (or one JSON array of their reports). Returns
/// the exit status: 0 when no finding is an error, 1 when one is or a file is no readable
/// workbook, 3 with --strict when all are ready but a warning was found.
int run_check(const std::vector<std::string>& words);

/// The subcommand's whole manual, as its --help prints it.
std::string check_manual();

}  // namespace cli
