// The subcommand `corvenna-cli [convert] [--json] [--strict] SAF FORCES OUT`: the conversion
// from a terminal or a script, with the window's path checks, status lines and summary.
#pragma once

#include <string>
#include <vector>

namespace cli {

/// Runs the conversion that `words` (the subcommand's own arguments) ask for and prints its
/// status lines and summary. Returns the exit status.
int run_convert(const std::vector<std::string>& words);

/// The subcommand's whole manual, as its --help prints it.
std::string convert_manual();

}  // namespace cli
