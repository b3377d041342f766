// The subcommand `corvenna-cli share-strings IN [OUT]`: rewrites a workbook, any, so that every
// text cell refers to the shared-string table, the only text cells the importer reads. It repairs
// a combined file that a script edited and saved with its texts in the cells.
#pragma once

#include <string>
#include <vector>

namespace cli {

/// Loads IN and saves it to OUT (IN itself without OUT), as `words` (the subcommand's own
/// arguments) name them, in one pass with every text cell in shared-string form, through a
/// temporary file that replaces OUT once complete. Prints the conversion's lines and the saved
/// line; returns the exit status: 0 written, 1 not (the reason on standard error), 2 bad usage.
int run_share_strings(const std::vector<std::string>& words);

/// The subcommand's whole manual, as its --help prints it.
std::string share_strings_manual();

}  // namespace cli
