#include "cli/subcommand.h"

namespace cli {

void stand_apart(CLI::App& app, CLI::App& command, const std::vector<std::string>& arguments) {
    const bool asked_first = !arguments.empty() && arguments.front() == command.get_name();
    for (CLI::Option* option : app.get_options()) {
        if (!option->get_positional()) continue;
        command.excludes(option);
        if (asked_first) option->required(false);
    }
}

}  // namespace cli
