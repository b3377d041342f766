// The command line of corvenna-cli: which subcommand it asks for, and how a usage error reads.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

namespace cli {

enum class Command { convert, check, share_strings, help, version };

/// A command line split into its subcommand and that subcommand's own words.
struct ChosenCommand {
    Command command = Command::convert;
    std::vector<std::string> words;  ///< in order, without the program name and subcommand
};

/// Chooses the subcommand of `words` (the arguments without the program name). The first word
/// that is no option names it ("convert", "check" or "share-strings"); options before it belong to
/// it too, so
/// "--json check FILE" is "check --json FILE". Without such a word the line is the bare
/// "SAF FORCES OUT" form of convert. "--help" or "--version" on a line that names no file is
/// the program's own.
ChosenCommand choose_command(const std::vector<std::string>& words);

/// Whether `word` names a subcommand, so that it cannot stand for a file of the bare form.
bool is_subcommand_name(const std::string& word);

/// Parses `words` with `app`, which CLI11 wants reversed. Returns the exit status when the
/// parse already ended the command (its --help printed, or a usage error reported), else
/// nothing: the options are set.
std::optional<int> parse_words(CLI::App& app, const std::vector<std::string>& words, bool json);

/// Reports a usage error of `app` on standard error: "corvenna-cli: {reason}", the app's one
/// usage line and "Try 'corvenna-cli --help'"; with `json` also the failure object on standard
/// output. Returns the bad-usage exit status.
int usage_error(const CLI::App& app, const std::string& reason, bool json);

/// Runs the whole command line; returns the exit status.
int run_command_line(const std::vector<std::string>& words);

}  // namespace cli
