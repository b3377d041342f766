// What the subcommands of corvenna-cli share: each stands apart from the conversion's arguments.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace cli {

/// Makes `command` exclude the conversion's positionals of `app`, so that "SAF FORCES OUT check
/// FILE" is no check. `arguments` is the command line without the program name, in order: CLI11
/// takes a word for a required positional of `app` before it takes it for a subcommand, so when
/// the line opens with the command's name those positionals are not required in this parse.
void stand_apart(CLI::App& app, CLI::App& command, const std::vector<std::string>& arguments);

}  // namespace cli
